#pragma once
// Folds the user's answers to the intake questions into an automation's
// numbered description with one model call.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "configuration/state.hpp"
#include "core/result.hpp"

namespace engine::intake_engine {

using QuestionAnswer = std::pair<std::string, std::string>;

std::string enhancement_prompt(std::string_view objective, std::string_view description,
                               const std::vector<QuestionAnswer>& pairs);

// The model's reply as it came, or the credential's or the call's error.
// "gemini" is served by the Claude client with the Claude key.
core::Result<std::string> enhance_nl_description_with_clarifications(
    const configuration::state::ServiceAccess& app, std::string_view objective, std::string_view description,
    const std::vector<QuestionAnswer>& pairs);

}  // namespace engine::intake_engine
