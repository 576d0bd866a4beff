#pragma once
// The logger of the engine's action arms.

#include <memory>

#include "core/log.hpp"

namespace engine::automation_agent_engine {

inline const std::shared_ptr<spdlog::logger>& action_logger() {
    static auto log = core::logger_for("Vestrel::engine::automation_agent_engine");
    return log;
}

}  // namespace engine::automation_agent_engine
