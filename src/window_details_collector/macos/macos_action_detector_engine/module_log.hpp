#pragma once
// The logger of this module.

#include <memory>

#include "core/log.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::window_details_collector::macos::macos_action_detector_engine");
    return log;
}

}  // namespace window_details_collector::macos::macos_action_detector_engine
