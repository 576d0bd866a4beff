#pragma once
// What keeps an agent-mode run going when the executor fails or repeats itself:
// the executor decision retried with growing waits and then paused for the
// user's choice, and the planner review forced after repeated failed actions or
// held every 30 steps. Both run in the loop's task; a run they end is finalised
// here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/automation_agent_engine/agent_mode_actions.hpp"
#include "engine/run_context.hpp"
#include "engine/types/agent_action.hpp"
#include "engine/types/app_state.hpp"
#include "engine/types/run_records.hpp"

namespace engine::automation_agent_engine {

// Every step number that is a positive multiple of this gets a planner review.
inline constexpr std::int32_t kPeriodicReviewInterval = 30;

// How an iteration goes on after a stage of the loop.
enum class LoopTurn {
    GoOn,           // the iteration continues with its action
    NextIteration,  // the iteration ends; the loop starts the next one
    Completed,      // the run was finalised as completed; the loop returns
    Stopped,        // the run was finalised as stopped; the loop returns
};

struct Decision {
    LoopTurn turn = LoopTurn::GoOn;
    types::AgentAction action;  // when turn is GoOn
};

// Up to three calls of decide_next_action with 2 s and 5 s between them, then
// "llm_error_pause" until the user answers (stop or cancel ends the run, any
// other answer restarts the iteration) or stops the run. The pause is not
// billed.
Decision decide_with_retries(const RunContext& run, const types::ExecutionState& execution,
                             const types::AppState& observation,
                             const std::optional<std::string>& last_action_result);

// After the action of step `step` was recorded: a stuck-detection review when
// more than two actions failed in a row, else a periodic review at every
// kPeriodicReviewInterval-th step, else nothing. A new phase drops the action
// (NextIteration, with the acknowledgement in `carry`); a completion ends the run.
LoopTurn review_check(const RunContext& run, std::string_view objective, std::int32_t step,
                      const types::AppState& observation, AgentLoopCarry& carry);

// The front application for the planner: its name and the first `lines`
// element lines, with a line counting the rest when `count_the_rest`; none when
// there is nothing to say.
std::optional<std::string> planner_ui_context(const types::AppState& observation, std::size_t lines,
                                              bool count_the_rest);

// The planner's closing summary as a "completion" step numbered `after_step` + 1,
// when a run is current; a store failure is ignored.
void record_completion_row(const RunContext& run, std::int32_t after_step, std::string_view summary);

}  // namespace engine::automation_agent_engine
