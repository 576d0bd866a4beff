#include "engine/terminal/executor/output_reader.hpp"

#include <algorithm>
#include <array>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <utility>

#include "core/runtime.hpp"
#include "core/utf8.hpp"
#include "engine/terminal/executor/claude_cli_output.hpp"
#include "engine/terminal/executor/module_log.hpp"
#include "engine/terminal/executor/process_registry.hpp"

namespace engine::terminal::executor {
namespace {

constexpr std::size_t kReadSize = 256;
// A pending text longer than this without a terminator goes out as a chunk.
constexpr std::size_t kChunkBytes = 80;
// Likewise for a coding-agent stream, whose lines are JSON records of any length.
constexpr std::size_t kStreamLineCap = 8 * 1024 * 1024;

// Length of an incomplete UTF-8 sequence at the end of `bytes` (0 when it ends
// on a boundary), so it can wait for the rest of its character.
std::size_t incomplete_tail(std::string_view bytes) {
    const std::size_t n = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // continuation byte: look further back
        const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

class Reader : public std::enable_shared_from_this<Reader> {
public:
    Reader(core::UniqueFd fd, ReaderOptions options, std::function<void()> done)
        : descriptor_(core::runtime().io(), fd.release()),
          options_(std::move(options)),
          done_(std::move(done)) {}

    void read_next() {
        descriptor_.async_read_some(boost::asio::buffer(buf_),
                                    [self = shared_from_this()](const boost::system::error_code& error,
                                                                std::size_t n) { self->on_read(error, n); });
    }

private:
    void on_read(const boost::system::error_code& error, std::size_t n) {
        if (!error) {
            handle([&] { take(std::string_view(buf_.data(), n)); });
            return read_next();
        }
        // EOF on a pipe, EIO on a terminal whose last writer has gone: the end.
        if (error != boost::asio::error::eof && error.value() != EIO && options_.log_errors)
            logger()->error("Error reading {}: {}", stream_name(options_.stream), error.message());
        handle([&] {
            if (n > 0) take(std::string_view(buf_.data(), n));
            finish();
        });
        if (done_) std::exchange(done_, nullptr)();
    }

    template <class Work>
    void handle(Work&& work) {
        if (options_.activity) options_.activity->begin();
        work();
        if (options_.activity) options_.activity->end();
    }

    void take(std::string_view bytes) {
        carry_.append(bytes);
        const std::size_t keep = incomplete_tail(carry_);
        pending_ += core::utf8::decode_lossy(std::string_view(carry_).substr(0, carry_.size() - keep));
        carry_.erase(0, carry_.size() - keep);
        take_lines();
        if (pending_.size() > (options_.claude_cli ? kStreamLineCap : kChunkBytes)) flush_pending();
    }

    void take_lines() {
        std::size_t start = 0;
        while (true) {
            const bool any_break = options_.rule.ends == LineEnds::AnyBreak;
            const std::size_t end = pending_.find_first_of(any_break ? "\r\n" : "\n", std::max(start, scanned_));
            if (end == std::string::npos) break;
            std::size_t next = end + 1;
            if (any_break && pending_[end] == '\r' && next < pending_.size() && pending_[next] == '\n')
                ++next;
            std::string line = pending_.substr(start, end - start);
            if (!line.empty() || options_.rule.keep_empty_lines) emit(std::move(line), true);
            start = next;
        }
        pending_.erase(0, start);
        scanned_ = pending_.size();
    }

    void flush_pending() {
        emit(std::exchange(pending_, {}), false);
        scanned_ = 0;
    }

    void emit(std::string text, bool is_line) {
        const bool stream_line = is_line && options_.claude_cli && options_.claude_cli->take_line(text);
        if (!stream_line) emit_terminal_output(options_.process_id, text, options_.stream);
        if (is_line) text += '\n';
        if (options_.buffer) options_.buffer->append(text);
        REGISTRY.append(options_.process_id, options_.stream, text);
    }

    void finish() {
        pending_ += core::utf8::decode_lossy(carry_);
        carry_.clear();
        take_lines();
        if (!pending_.empty()) flush_pending();
    }

    boost::asio::posix::stream_descriptor descriptor_;
    ReaderOptions options_;
    std::function<void()> done_;
    std::array<char, kReadSize> buf_{};
    std::string carry_;    // bytes of a character not yet complete
    std::string pending_;  // decoded text not yet handed out
    std::size_t scanned_ = 0;  // the start of `pending_` holds no terminator up to here
};

}  // namespace

void start_reader(core::UniqueFd fd, ReaderOptions options, std::function<void()> done) {
    if (!fd) {
        if (done) done();
        return;
    }
    try {
        std::make_shared<Reader>(std::move(fd), std::move(options), done)->read_next();
    } catch (const std::exception& error) {
        logger()->error("Cannot read process output: {}", error.what());
        if (done) done();
    }
}

}  // namespace engine::terminal::executor
