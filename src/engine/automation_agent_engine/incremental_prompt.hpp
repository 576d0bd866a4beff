#pragma once
// The user message that a decision inside the run's model conversation sends at
// every step. The system prompt already holds the task, the rules and the
// command grammar, so the message carries only what changed: the agent-mode
// phase, the last action's result, the recent actions with guidance when they
// loop, the front application, the user's messages, the run memory, the
// numbered elements and the visible texts, closed by the request for one command.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agent_mode_engine/agent_phase.hpp"
#include "engine/types/app_state.hpp"

namespace engine::automation_agent_engine {

// Element lines shown at most; ALL_ELEMENTS shows the rest.
inline constexpr std::size_t kIncrementalElementLines = 550;

// What the message reads besides the observation.
struct IncrementalPromptInputs {
    std::optional<agent_mode_engine::AgentPhase> phase;
    // "[%H:%M:%S] message" lines of the run, oldest first.
    std::vector<std::string> user_messages;
    // The run memory as the prompts show it ("<empty>" when it holds nothing).
    std::string memory_contents;
};

std::string render_incremental_prompt(const types::AppState& observation,
                                      const std::optional<std::string>& last_action_result,
                                      const IncrementalPromptInputs& inputs);

// The message with the current phase, USER_MESSAGES_LOG and the run memory; logs
// the memory's size first (MEM_DIAG).
std::string create_incremental_prompt(const types::AppState& observation,
                                      const std::optional<std::string>& last_action_result);

// The part of a command label that names its target: "TYPE:5" of
// "TYPE:5:hello", "URL:3" of "URL:3:https://…"; any other label trimmed.
std::string extract_command_base(std::string_view label);

// The loop guidance for the history (oldest first); empty while it does not loop.
std::string loop_guidance(const std::vector<types::EnhancedAction>& history);

}  // namespace engine::automation_agent_engine
