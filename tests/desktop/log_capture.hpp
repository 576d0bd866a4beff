/*
 * Adds a ring-buffer sink to a logger for as long as the object lives and removes it in the
 * destructor. lines() returns what the sink holds, formatted as level then message, and contains
 * does a substring search over those lines.
 */
#pragma once
// Captures what one logger writes during a test.

#include <memory>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>

namespace desktop_test {

class LogCapture {
public:
    explicit LogCapture(std::shared_ptr<spdlog::logger> logger)
        : logger_(std::move(logger)), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
        sink_->set_pattern("%l %v");
        logger_->sinks().push_back(sink_);
    }
    ~LogCapture() {
        auto& sinks = logger_->sinks();
        // The sink is taken off again so that later tests sharing the same logger do not keep
        // writing into a dead capture.
        std::erase(sinks, sink_);
    }
    std::vector<std::string> lines() const { return sink_->last_formatted(); }
    bool contains(const std::string& line) const {
        for (const auto& l : lines())
            if (l.find(line) != std::string::npos) return true;
        return false;
    }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace desktop_test
