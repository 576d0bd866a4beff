/*
 * Connects the chat bot's TaskRuns interface to the automation engine. Generation goes to the
 * synthetic automation generator with the shared store, and runs go to execute_automation under
 * the caller's lease. Stopping asks the engine to stop and then records the run as stopped. Every
 * engine call gets a RunContext built at the moment of the call.
 */
#include "engine/chat_bot/engine_task_runs.hpp"

#include "core/clock.hpp"
#include "engine/automation_agent_engine/execute_automation.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "platform/desktop/desktop.hpp"
#include "platform/script/script.hpp"

namespace engine::chat_bot {

EngineTaskRuns::EngineTaskRuns(std::shared_ptr<core::AppHandle> events,
                               std::shared_ptr<const configuration::state::ServiceAccess> store,
                               core::Runtime& runtime)
    : events_(std::move(events)), store_(std::move(store)), runtime_(runtime) {}

// A new context on each call takes whatever clock, desktop and script runner are current right
// then; a run gets its lease's stop token.
RunContext EngineTaskRuns::context(std::stop_token stop) const {
    return {.clock = core::clock(),
            .desktop = platform::desktop::current(),
            .scripts = platform::script::current(),
            .events = *events_,
            .store = *store_,
            .stop = std::move(stop)};
}

core::Result<synthetic_automation::SyntheticGenerationResponse> EngineTaskRuns::generate(const std::string& prompt,
                                                                                         const std::string& name) {
    // Both optional generator arguments are left empty.
    return synthetic_automation::generate_synthetic_automation(*store_, prompt, name, std::nullopt, std::nullopt);
}

core::Result<void> EngineTaskRuns::run(const automation_agent_engine::RunLease& lease, std::int64_t automation_id,
                                       const std::optional<std::string>& instructions) {
    return automation_agent_engine::execute_automation(
        lease, context(lease.stop_token()), runtime_,
        {.automation_id = automation_id, .additional_instructions = instructions});
}

void EngineTaskRuns::stop() {
    (void)automation_agent_engine::stop_execution();
    // The stop request's result is ignored, and the run is finalized as stopped either way. The
    // context's default stop token has no stop state, so it can never be signalled.
    automation_agent_engine::finalize_execution_run(context({}), "stopped", std::nullopt);
}

}  // namespace engine::chat_bot
