#pragma once
// The logger of this module.

#include <memory>

#include "core/log.hpp"

namespace engine::agent_mode_engine {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::agent_mode_engine");
    return log;
}

}  // namespace engine::agent_mode_engine
