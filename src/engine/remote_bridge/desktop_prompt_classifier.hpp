#pragma once
// Classifies a message typed in the desktop chat or sent through the relay: a
// new task, a follow-up, a quick reply or a clarifying question. The model is
// asked when one is configured; otherwise, and whenever its reply cannot be
// read, the word-list heuristic answers. It never fails.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "configuration/state.hpp"
#include "engine/remote_bridge/prompt_classification.hpp"

namespace engine::remote_bridge {

struct DesktopPromptRequest {
    std::string prompt;
    std::optional<std::string> last_objective;
    std::optional<std::string> last_completion_message;
    std::optional<std::uint64_t> time_since_completion_ms;
    std::optional<std::vector<std::string>> chat_history;  // oldest first
};

// The user message sent to the model: the previous task and recent chat, then the prompt.
std::string desktop_user_message(const DesktopPromptRequest& request);

PromptClassificationResult classify_desktop_prompt(const configuration::state::ServiceAccess& app,
                                                   const DesktopPromptRequest& request);

}  // namespace engine::remote_bridge
