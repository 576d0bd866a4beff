#pragma once
// The actions the step loop carries out itself, within the step that decided
// them. MEMORY_SAVE stores a note in the working memory and records it.
// FULL_TEXT and ALL_ELEMENTS show the model more of the screen (its whole
// readable text, or every element line after a short settle) in a second prompt
// of the run's conversation, and carry out the command it gives then without
// another decision; a stop requested meanwhile leaves that command undone.
// Every history entry goes straight onto APP_STATE under its lock.

#include <optional>
#include <string>

#include "core/result.hpp"
#include "engine/run_context.hpp"
#include "engine/types/agent_action.hpp"
#include "engine/types/app_state.hpp"

namespace engine::automation_agent_engine {

// What a loop-handled action leaves for the loop.
struct LoopActionEnd {
    enum class Exit { NextStep, Completed, Stopped };
    Exit exit = Exit::NextStep;
    // The next step's observation; none: the next step observes.
    std::optional<types::AppState> cached;
    // For the next decision.
    std::optional<std::string> last_result;
    // Why the action failed or was not done (no memory given, the command given
    // on review failed or was stopped); none when it succeeded.
    std::optional<std::string> failure;
};

// MEMORY_SAVE as decided: saves the "memory" parameter, if any, and goes on
// from the stored state (the step's own without one, or without a save).
LoopActionEnd save_memory_as_decided(const RunContext& run, const types::AppState& step_state,
                                     const types::AgentAction& action);

// FULL_TEXT or ALL_ELEMENTS decided on `step_state`. An error ends the loop: no
// session, a credential check, the model call, an unparseable reply, or a
// progress report or settle wait that failed.
core::Result<LoopActionEnd> review_and_act(const RunContext& run, const types::AppState& step_state,
                                           const types::AgentAction& request);

}  // namespace engine::automation_agent_engine
