/*
 * Logs the stop request and hands it to the run slot's stop; this function always returns success.
 */
#include "engine/automation_agent_engine/stop_execution.hpp"

#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"

namespace engine::automation_agent_engine {

core::Result<void> stop_execution() {
    logger()->info("Stopping automation execution");
    RUN_SLOT().stop();
    return {};
}

}  // namespace engine::automation_agent_engine
