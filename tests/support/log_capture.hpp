#pragma once
// Captures what one logger writes during a scope, one "<level> <text>" line per
// record; the logger's own sinks keep working meanwhile.
//
//   test_support::LogCapture log(core::logger_for("Vestrel::engine"));
//   EXPECT_TRUE(log.contains("warning Clicked"));

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "support/scoped.hpp"

namespace test_support {

struct LoggerSinksSlot {
    std::shared_ptr<spdlog::logger> logger;
    using Value = std::vector<spdlog::sink_ptr>;
    Value installed() const { return logger->sinks(); }
    void install(Value sinks) const { logger->sinks() = std::move(sinks); }
};

class LogCapture {
public:
    explicit LogCapture(std::shared_ptr<spdlog::logger> logger);

    std::vector<std::string> lines() const;
    bool contains(std::string_view text) const;

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    Scoped<LoggerSinksSlot> installed_;
};

}  // namespace test_support
