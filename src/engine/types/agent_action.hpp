#pragma once
// One command decided by the model.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "engine/types/action_type.hpp"

namespace engine::types {

struct AgentAction {
    ActionType action_type = ActionType::Stuck;
    std::optional<std::string> app_name;
    std::optional<std::string> target_element;
    std::optional<std::map<std::string, std::string>> parameters;
    std::string reasoning;

    bool operator==(const AgentAction&) const = default;
};

// Reads the JSON object form. "action_type" and "reasoning" are required; the three
// optional keys may be missing or null; other keys are ignored.
core::Result<AgentAction> agent_action_from_json(const nlohmann::json& value);
// The text form, as a model wrote it (nesting past core::json_parse::max_depth
// is refused).
core::Result<AgentAction> agent_action_from_json_text(std::string_view text);

// "AgentAction { action_type: ClickElement, app_name: \"Mail\", target_element: none, ... }"
std::string debug_text(const AgentAction& action);

}  // namespace engine::types
