#pragma once
// A continuation run: an execution run that has ended carries on with the
// user's follow-up request in the same run row. It numbers its steps after the
// row's existing steps, restores what the run had collected in memory and
// drives the ordinary step loop with an executor prompt built from a
// continuation plan. The coding-agent conversation and the terminal folder of
// the earlier run are kept. The desktop's continue command and the scheduler
// start it; both plan the continuation before.
//
//   auto ran = execute_automation_continuation(context, runtime,
//       {.automation_id = 7, .execution_run_id = 31, .script = plan.text, .name = plan.name,
//        .objective = objective, .follow_up = prompt});

#include <cstdint>
#include <string>

#include "core/result.hpp"
#include "core/runtime.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/run_context.hpp"

namespace engine::automation_agent_engine {

struct ContinuationRequest {
    std::int64_t automation_id = 0;
    std::int64_t execution_run_id = 0;  // the run continued
    std::string script;                 // the continuation plan's numbered steps
    std::string name;                   // names the run log and the run state
    std::string objective;              // the executor prompt's objective
    std::string follow_up;              // the user's request; replaces the stored objective
};

// Takes the run slot for the run and gives it back with the outcome; while
// another run holds it, fails with kRunInProgressText and touches nothing.
core::Result<void> execute_automation_continuation(const RunContext& context, core::Runtime& runtime,
                                                   const ContinuationRequest& request);

// The same under a lease its caller holds and gives back. The run row is
// current from the start, so every failure closes it as failed.
core::Result<void> execute_automation_continuation(const RunLease& lease, const RunContext& context,
                                                   core::Runtime& runtime, const ContinuationRequest& request);

}  // namespace engine::automation_agent_engine
