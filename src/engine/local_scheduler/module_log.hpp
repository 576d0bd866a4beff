#pragma once
// The logger of this module.

#include <memory>

#include "core/log.hpp"

namespace engine::local_scheduler {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::local_scheduler");
    return log;
}

}  // namespace engine::local_scheduler
