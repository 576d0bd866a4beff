#pragma once
// Classifies a follow-up to a running or just finished task: more automation
// work ("continuation") or conversation ("quick_reply"). Doubt, a missing
// credential, a failed call or an unreadable reply all give "continuation".

#include <optional>
#include <string>
#include <vector>

#include "configuration/state.hpp"
#include "engine/remote_bridge/prompt_classification.hpp"

namespace engine::remote_bridge {

struct ContinuationPromptRequest {
    std::string prompt;
    std::string previous_objective;
    std::optional<std::string> previous_completion_message;
    std::optional<std::vector<std::string>> recent_steps;  // oldest first
    std::optional<std::vector<std::string>> chat_history;  // oldest first
    bool is_playing = false;
};

std::string continuation_user_message(const ContinuationPromptRequest& request);

PromptClassificationResult classify_continuation_prompt(const configuration::state::ServiceAccess& app,
                                                        const ContinuationPromptRequest& request);

}  // namespace engine::remote_bridge
