#pragma once
// Which model the classifiers ask: only the seven exact choices count, and any
// failure to find a credential means "ask no model".

#include <optional>
#include <string>

#include "configuration/state.hpp"
#include "engine/llm_providers/provider_selection.hpp"

namespace engine::remote_bridge {

struct ClassifierAccess {
    std::string api_choice;  // as stored; empty when the row is missing
    bool known_choice = false;
    std::optional<llm_providers::provider_selection::ModelAccess> access;  // none: no usable credential
};

ClassifierAccess classifier_access(const configuration::state::ServiceAccess& app);

// The model's reply to one classification request; at most 500 tokens.
core::Result<std::string> ask_classifier(const llm_providers::provider_selection::ModelAccess& access,
                                         std::string_view system_prompt, std::string_view user_message);

}  // namespace engine::remote_bridge
