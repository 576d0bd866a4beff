#pragma once
// Reads one output stream of a terminal process on the runtime, 256 bytes at a
// time, and hands each line (terminator removed) or each chunk of a long
// unterminated line to the page ("terminal-output"), to the process record and
// to the runner's buffer when it has one. A character split between two reads
// arrives whole. On a terminal's master side, EIO after the exit is the end.
// The standard output of a foreground coding-agent run hands its stream lines
// to the agent's parser instead of the page, and waits for whole lines up to a
// cap (beyond it the text goes out as a plain chunk, so memory stays bounded).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/unique_fd.hpp"
#include "engine/terminal/executor/bounded_output.hpp"
#include "engine/terminal/executor/terminal_events.hpp"

namespace engine::terminal::executor {

class ClaudeCliOutput;

enum class LineEnds {
    LineFeed,  // "\n" only; a "\r" stays in the line
    AnyBreak,  // "\n", "\r" or "\r\n"
};

struct ReaderRule {
    LineEnds ends = LineEnds::LineFeed;
    bool keep_empty_lines = true;
};

inline constexpr ReaderRule kForegroundStdoutRule{LineEnds::LineFeed, true};
inline constexpr ReaderRule kForegroundStderrRule{LineEnds::AnyBreak, false};
inline constexpr ReaderRule kBackgroundRule{LineEnds::LineFeed, true};

// A text the reader appends to and the runner copies, bounded as the registry's.
class SharedText {
public:
    void append(std::string_view text) {
        std::lock_guard lock(mutex_);
        text_.append(text);
    }
    std::string copy() const {
        std::lock_guard lock(mutex_);
        return text_.text();
    }

private:
    mutable std::mutex mutex_;
    BoundedOutput text_;
};

// Whether the readers of one process are still handing out output, so the wait
// after its exit can tell readers at work (a long last line takes a while on a
// busy machine) from a descendant that holds the pipes open in silence.
class ReaderActivity {
public:
    void begin() { busy_.fetch_add(1); }
    void end() {
        handled_.fetch_add(1);
        busy_.fetch_sub(1);
    }
    // Changes whenever a read has been handled.
    std::uint64_t handled() const { return handled_.load(); }
    bool busy() const { return busy_.load() > 0; }

private:
    std::atomic<int> busy_{0};
    std::atomic<std::uint64_t> handled_{0};
};

struct ReaderOptions {
    std::string process_id;
    Stream stream = Stream::Stdout;
    ReaderRule rule;
    std::shared_ptr<SharedText> buffer;  // the foreground runner's; none in the background
    bool log_errors = false;             // read errors other than the end are logged
    std::shared_ptr<ClaudeCliOutput> claude_cli;  // a foreground coding-agent run's standard output
    std::shared_ptr<ReaderActivity> activity;     // the foreground runner's
};

// Starts reading; `done` runs once when the stream has ended.
void start_reader(core::UniqueFd fd, ReaderOptions options, std::function<void()> done);

}  // namespace engine::terminal::executor
