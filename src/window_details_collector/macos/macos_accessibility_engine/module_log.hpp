#pragma once
// The logger of this module.

#include <memory>

#include "core/log.hpp"

namespace window_details_collector::macos::macos_accessibility_engine {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log =
        core::logger_for("Vestrel::window_details_collector::macos::macos_accessibility_engine");
    return log;
}

}  // namespace window_details_collector::macos::macos_accessibility_engine
