/*
 * Connects the bridge to the automation engine. Each run builds a fresh RunContext from the
 * process clock, desktop and script runner plus the lease's stop token. It then dispatches to the
 * agent-mode or standard entry point. generate passes the prompt and name straight to the
 * synthetic automation planner.
 */
#include "engine/remote_bridge/task_runner.hpp"

#include "core/clock.hpp"
#include "engine/automation_agent_engine/agent_mode_run.hpp"
#include "platform/desktop/desktop.hpp"
#include "platform/script/script.hpp"

namespace engine::remote_bridge {

RunContext application_run_context(core::AppHandle& events, const configuration::state::ServiceAccess& store,
                                   std::stop_token stop) {
    return {.clock = core::clock(),
            .desktop = platform::desktop::current(),
            .scripts = platform::script::current(),
            .events = events,
            .store = store,
            .stop = std::move(stop)};
}

core::Result<void> EngineTaskRunner::run(const automation_agent_engine::RunLease& lease,
                                         const automation_agent_engine::RunRequest& request, bool agent_mode) {
    // The stop token comes from the lease, so a stop request reaches only this run, and the
    // context lives only for this call.
    const RunContext context = application_run_context(events_, store_, lease.stop_token());
    return agent_mode ? automation_agent_engine::execute_automation_agent_mode(lease, context, runtime_, request)
                      : automation_agent_engine::execute_automation(lease, context, runtime_, request);
}

core::Result<synthetic_automation::SyntheticGenerationResponse> EngineTaskRunner::generate(const std::string& prompt,
                                                                                         const std::string& name) {
    return synthetic_automation::generate_synthetic_automation(store_, prompt, name, std::nullopt, std::nullopt);
}

}  // namespace engine::remote_bridge
