#pragma once
// The logger of this module.

#include <memory>

#include "core/log.hpp"

namespace engine::app_commands::excel_macos {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::app_commands::excel_macos");
    return log;
}

}  // namespace engine::app_commands::excel_macos
