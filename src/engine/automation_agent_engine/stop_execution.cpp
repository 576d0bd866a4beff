#include "engine/automation_agent_engine/stop_execution.hpp"

#include "core/log.hpp"

namespace engine::automation_agent_engine {

core::Result<void> stop_execution() {
    core::logger_for("Vestrel::engine::automation_agent_engine")->info("Stopping automation execution");
    SHOULD_STOP_EXECUTION.store(true);
    return {};
}

}  // namespace engine::automation_agent_engine
