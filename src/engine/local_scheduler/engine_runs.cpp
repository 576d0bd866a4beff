#include "engine/local_scheduler/engine_runs.hpp"

#include "core/clock.hpp"
#include "engine/automation_agent_engine/execute_automation.hpp"
#include "platform/desktop/desktop.hpp"
#include "platform/script/script.hpp"

namespace engine::local_scheduler {

EngineRuns::EngineRuns(std::shared_ptr<core::AppHandle> events,
                       std::shared_ptr<const configuration::state::ServiceAccess> store,
                       core::Runtime& runtime)
    : events_(std::move(events)), store_(std::move(store)), runtime_(runtime) {}

core::Result<void> EngineRuns::run_fresh(const automation_agent_engine::RunLease& lease,
                                         std::int64_t automation_id) {
    const RunContext context{.clock = core::clock(),
                             .desktop = platform::desktop::current(),
                             .scripts = platform::script::current(),
                             .events = *events_,
                             .store = *store_,
                             .stop = lease.stop_token()};
    return automation_agent_engine::execute_automation(lease, context, runtime_,
                                                       {.automation_id = automation_id});
}

core::Result<void> EngineRuns::run_continuation(const automation_agent_engine::RunLease&,
                                                const ContinuationRequest&) {
    return core::fail("Continuation runs are not available yet");
}

}  // namespace engine::local_scheduler
