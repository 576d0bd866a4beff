#pragma once
// One check of the schedules: each due schedule that can have the run slot is
// marked as run (its next time computed now) and started on the runtime with
// the slot. A schedule that finds the slot held is left due, unmarked, and
// starts at the first check after the slot is free; its wait is logged once.
//
//   auto checker = std::make_shared<ScheduleChecker>(store, runs, runtime);
//   checker->tick();  // the scheduler's timer calls this every 30 s

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "configuration/state.hpp"
#include "engine/local_scheduler/scheduled_runs.hpp"
#include "entity/schedule.hpp"

namespace core {
class Runtime;
}

namespace engine::local_scheduler {

class ScheduleChecker {
public:
    // The runs started here live on `runtime`; `store` and `runs` are shared
    // with them.
    ScheduleChecker(std::shared_ptr<const configuration::state::ServiceAccess> store,
                    std::shared_ptr<ScheduledRuns> runs, core::Runtime& runtime);

    // Checks once at the clock's current wall time. Ticks never overlap.
    void tick();

private:
    void start(automation_agent_engine::RunLease lease, const entity::schedule::AutomationSchedule& schedule);

    std::shared_ptr<const configuration::state::ServiceAccess> store_;
    std::shared_ptr<ScheduledRuns> runs_;
    core::Runtime& runtime_;
    // Occurrences (schedule id, due time) already reported as waiting for the slot.
    std::set<std::pair<std::int64_t, std::string>> waiting_;
};

}  // namespace engine::local_scheduler
