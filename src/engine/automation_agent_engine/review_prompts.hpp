#pragma once
// The second prompt of a step in which the model asked to see more before it
// decides: every element line (ALL_ELEMENTS), or the front application's whole
// readable text beside the element list, the user's messages and the working
// memory (FULL_TEXT). Element lines carry the display numbers of the decision
// prompt, so the command that follows is read against the same numbers.

#include <cstddef>
#include <string>

#include "engine/types/app_state.hpp"

namespace engine::automation_agent_engine {

// Element lines the full-text prompt lists before it counts the rest.
inline constexpr std::size_t kFullTextPromptElements = 500;

std::string create_all_elements_prompt(const types::AppState& state);
// Reads USER_MESSAGES_LOG, then MEMORY_STORE, one lock at a time.
std::string create_full_text_prompt(const types::AppState& state);

}  // namespace engine::automation_agent_engine
