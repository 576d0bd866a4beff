#pragma once
// Where the scheduler starts its runs. The scheduler takes the run slot itself
// and gives it back with the outcome; an implementation runs under the lease it
// is handed and returns when the run has ended.

#include <cstdint>
#include <string>

#include "core/result.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"

namespace engine::local_scheduler {

// A scheduled run that continues an earlier execution run and reuses it.
struct ContinuationRequest {
    std::int64_t automation_id = 0;
    std::int64_t execution_run_id = 0;
    std::string objective;
    std::string plan;
    std::string name;
    std::string follow_up;

    bool operator==(const ContinuationRequest&) const = default;
};

class ScheduledRuns {
public:
    virtual ~ScheduledRuns() = default;

    // A fresh run of the automation without additional instructions.
    virtual core::Result<void> run_fresh(const automation_agent_engine::RunLease& lease,
                                         std::int64_t automation_id) = 0;
    virtual core::Result<void> run_continuation(const automation_agent_engine::RunLease& lease,
                                                const ContinuationRequest& request) = 0;
};

}  // namespace engine::local_scheduler
