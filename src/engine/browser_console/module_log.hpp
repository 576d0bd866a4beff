#pragma once
// The logger of this module.

#include <memory>

#include "core/log.hpp"

namespace engine::browser_console {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::browser_console");
    return log;
}

}  // namespace engine::browser_console
