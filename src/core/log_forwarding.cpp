/*
 * Forwards log records to an outside receiver through a sink added to the shared log sink. The
 * sink filters and formats each record while spdlog holds its lock, then hands a delivery task to
 * `post`. That task holds only a weak reference, so a delivery that runs after the forwarding is
 * gone does nothing.
 */
#include "core/log_forwarding.hpp"

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <mutex>

#include "core/log.hpp"

namespace core {
namespace {

// Set on the thread running a delivery, so records the receiver logs there are dropped by
// sink_it_.
thread_local bool delivering = false;

int page_level(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace: return 1;
        case spdlog::level::debug: return 2;
        case spdlog::level::info: return 3;
        case spdlog::level::warn: return 4;
        // err, critical and off all map to 5.
        default: return 5;
    }
}

}  // namespace

struct LogForwarding::Impl final : spdlog::sinks::base_sink<std::mutex>, std::enable_shared_from_this<Impl> {
    Impl(Post post, Deliver deliver, int lowest_level)
        : post(std::move(post)), deliver(std::move(deliver)), lowest_level(lowest_level) {
        set_formatter_(std::make_unique<spdlog::pattern_formatter>("[%n] %v"));
    }

    void sink_it_(const spdlog::details::log_msg& msg) override {
        const int level = page_level(msg.level);
        if (delivering || !open || level < lowest_level) return;
        spdlog::memory_buf_t text;
        formatter_->format(msg, text);
        std::string line(text.data(), text.size());
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // The weak reference and the open flag are checked again at delivery, because the
        // destructor may run between posting and delivery.
        post([self = weak_from_this(), level, line = std::move(line)] {
            auto impl = self.lock();
            if (!impl || !impl->open) return;
            delivering = true;
            impl->deliver(level, line);
            delivering = false;
        });
    }
    void flush_() override {}

    Post post;
    Deliver deliver;
    const int lowest_level;
    std::atomic<bool> open = true;
};

LogForwarding::LogForwarding(Post post, Deliver deliver, int lowest_level)
    : impl_(std::make_shared<Impl>(std::move(post), std::move(deliver), lowest_level)) {
    add_log_sink(impl_);
}

LogForwarding::~LogForwarding() {
    impl_->open = false;
    remove_log_sink(impl_);
}

}  // namespace core
