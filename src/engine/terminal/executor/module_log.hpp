#pragma once
// The logger of the terminal executor.

#include <memory>

#include "core/log.hpp"

namespace engine::terminal::executor {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::terminal::executor");
    return log;
}

}  // namespace engine::terminal::executor
