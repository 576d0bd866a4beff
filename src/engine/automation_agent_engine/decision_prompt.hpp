#pragma once
// The complete user prompt of a decision made without a model conversation: the
// model sees nothing else besides the system prompt, so it restates the
// automation, the whole action history, the application state, the user's
// messages, the working memory and the numbered elements.

#include <string>
#include <vector>

#include "engine/types/app_state.hpp"
#include "engine/types/run_records.hpp"

namespace engine::automation_agent_engine {

// Element lines shown at most.
inline constexpr std::size_t kStatelessElementLines = 500;

struct DecisionPromptInputs {
    // "[%H:%M:%S] message" lines of the run, oldest first.
    std::vector<std::string> user_messages;
    // The working memory text.
    std::string working_memory;
};

std::string render_action_decision_prompt(const types::ExecutionState& execution,
                                          const types::AppState& observation,
                                          const DecisionPromptInputs& inputs);

// The prompt with USER_MESSAGES_LOG and the working memory (MEMORY_STORE).
std::string create_action_decision_prompt(const types::ExecutionState& execution,
                                          const types::AppState& observation);

}  // namespace engine::automation_agent_engine
