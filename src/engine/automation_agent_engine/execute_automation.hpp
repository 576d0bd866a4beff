#pragma once
// The entry of a standard or synthetic run of a saved automation: the run
// slot, the per-run state, the usage session with its ticker, the execution run
// row, the executor prompt and conversation, the step loop, and the books closed
// on every exit. The desktop's play command, the bridge, the bots and the
// scheduler start runs here.
//
//   auto ran = execute_automation(context, runtime, {.automation_id = 7});
//
// A caller that must answer before the run (play_automation) takes the slot
// itself and hands its lease over, and gives the slot back after its own last
// event so that whoever follows the slot misses none.

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "core/runtime.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/run_context.hpp"

namespace engine::automation_agent_engine {

struct RunRequest {
    std::int64_t automation_id = 0;
    // The user's extra requirements for this one run.
    std::optional<std::string> additional_instructions;
};

// Takes the run slot for the run and gives it back with the outcome; while
// another run holds it, fails with kRunInProgressText and touches nothing.
// `context`'s stop token is replaced by the lease's; the usage ticker runs on
// `runtime`.
core::Result<void> execute_automation(const RunContext& context, core::Runtime& runtime,
                                      const RunRequest& request);

// The same under a lease its caller holds and gives back.
core::Result<void> execute_automation(const RunLease& lease, const RunContext& context,
                                      core::Runtime& runtime, const RunRequest& request);

}  // namespace engine::automation_agent_engine
