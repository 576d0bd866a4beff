#pragma once
// The logger of this module.

#include <memory>

#include "core/log.hpp"

namespace engine::synthetic_automation {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::synthetic_automation");
    return log;
}

}  // namespace engine::synthetic_automation
