/*
 * Adapts the scheduler's two run kinds to the automation engine. Each call builds a run context
 * from the process-wide clock, desktop and script runner, plus the shared event handle and store,
 * and takes its stop token from the lease. It then hands the lease, that context and the runtime
 * to the engine's fresh or continuation entry and returns that entry's result unchanged.
 */
#include "engine/local_scheduler/engine_runs.hpp"

#include "core/clock.hpp"
#include "engine/automation_agent_engine/continuation_run.hpp"
#include "engine/automation_agent_engine/execute_automation.hpp"
#include "platform/desktop/desktop.hpp"
#include "platform/script/script.hpp"

namespace engine::local_scheduler {

EngineRuns::EngineRuns(std::shared_ptr<core::AppHandle> events,
                       std::shared_ptr<const configuration::state::ServiceAccess> store,
                       core::Runtime& runtime)
    : events_(std::move(events)), store_(std::move(store)), runtime_(runtime) {}

// A new context is built for each run, so its stop token is the one of that run's lease. It
// dereferences events_ and store_, so both must be non-null from construction on.
RunContext EngineRuns::context(const automation_agent_engine::RunLease& lease) const {
    return {.clock = core::clock(),
            .desktop = platform::desktop::current(),
            .scripts = platform::script::current(),
            .events = *events_,
            .store = *store_,
            .stop = lease.stop_token()};
}

core::Result<void> EngineRuns::run_fresh(const automation_agent_engine::RunLease& lease,
                                         std::int64_t automation_id) {
    return automation_agent_engine::execute_automation(lease, context(lease), runtime_,
                                                       {.automation_id = automation_id});
}

core::Result<void> EngineRuns::run_continuation(const automation_agent_engine::RunLease& lease,
                                                const ContinuationRequest& request) {
    // The request's plan is passed as the script field; every other field maps to the field of the
    // same name.
    return automation_agent_engine::execute_automation_continuation(
        lease, context(lease), runtime_,
        {.automation_id = request.automation_id,
         .execution_run_id = request.execution_run_id,
         .script = request.plan,
         .name = request.name,
         .objective = request.objective,
         .follow_up = request.follow_up});
}

}  // namespace engine::local_scheduler
