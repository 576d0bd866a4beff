#pragma once
// The scheduler's runs in the application: fresh runs through the run entry of
// saved automations and continuations through the continuation entry, with the
// application's clock, desktop and script runner.

#include <memory>

#include "configuration/state.hpp"
#include "core/events.hpp"
#include "engine/local_scheduler/scheduled_runs.hpp"
#include "engine/run_context.hpp"

namespace core {
class Runtime;
}

namespace engine::local_scheduler {

class EngineRuns final : public ScheduledRuns {
public:
    EngineRuns(std::shared_ptr<core::AppHandle> events,
               std::shared_ptr<const configuration::state::ServiceAccess> store, core::Runtime& runtime);

    core::Result<void> run_fresh(const automation_agent_engine::RunLease& lease,
                                 std::int64_t automation_id) override;
    core::Result<void> run_continuation(const automation_agent_engine::RunLease& lease,
                                        const ContinuationRequest& request) override;

private:
    RunContext context(const automation_agent_engine::RunLease& lease) const;

    std::shared_ptr<core::AppHandle> events_;
    std::shared_ptr<const configuration::state::ServiceAccess> store_;
    core::Runtime& runtime_;
};

}  // namespace engine::local_scheduler
