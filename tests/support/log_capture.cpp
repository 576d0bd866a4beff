/*
 * Adds a ring-buffer sink to a given logger for the capture's lifetime, installing the logger's
 * current sinks plus that one through Scoped. lines and contains read the sink's newest formatted
 * records.
 */
#include "support/log_capture.hpp"

#include <algorithm>

namespace test_support {
namespace {

// Only the newest 256 records are kept, so contains cannot find older ones.
constexpr std::size_t kKeptLines = 256;

std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> capture_sink() {
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(kKeptLines);
    sink->set_pattern("%l %v");
    return sink;
}

LoggerSinksSlot::Value with_sink(const spdlog::logger& logger, spdlog::sink_ptr sink) {
    auto sinks = logger.sinks();
    sinks.push_back(std::move(sink));
    return sinks;
}

}  // namespace

// sink_ must be declared before installed_, because with_sink reads it while installed_ is being
// built.
LogCapture::LogCapture(std::shared_ptr<spdlog::logger> logger)
    : sink_(capture_sink()), installed_(with_sink(*logger, sink_), LoggerSinksSlot{logger}) {}

std::vector<std::string> LogCapture::lines() const { return sink_->last_formatted(); }

bool LogCapture::contains(std::string_view text) const {
    return std::ranges::any_of(lines(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

}  // namespace test_support
