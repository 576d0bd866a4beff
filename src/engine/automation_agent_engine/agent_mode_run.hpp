#pragma once
// The entry of an agent-mode run of a saved automation: instead of following a
// script, the planner splits the objective into phases and the executor loop
// carries them out. Around the loop: the run slot, the per-run state, the run
// log, the usage session with its ticker, the execution run row, the planner's
// first phase (or its direct answer), and afterwards the closing message, the
// optional task data extraction and the closing events.
//
//   auto ran = execute_automation_agent_mode(context, runtime, {.automation_id = 7});

#include "core/result.hpp"
#include "core/runtime.hpp"
#include "engine/automation_agent_engine/execute_automation.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/run_context.hpp"

namespace engine::automation_agent_engine {

// Takes the run slot and gives it back with the outcome; while another run
// holds it, fails with kRunInProgressText and touches nothing.
core::Result<void> execute_automation_agent_mode(const RunContext& context, core::Runtime& runtime,
                                                 const RunRequest& request);

// The same under a lease its caller holds and gives back.
core::Result<void> execute_automation_agent_mode(const RunLease& lease, const RunContext& context,
                                                 core::Runtime& runtime, const RunRequest& request);

}  // namespace engine::automation_agent_engine
