#pragma once
// Saved tasks: the automation row, a page of them, and the editable script view.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"

namespace entity::automation {

struct Automation {
    std::int64_t id = 0;
    std::string name;
    std::string objective;
    std::string raw_script;
    std::string generalized_script;  // the generalised script JSON as text
    std::optional<std::string> nl_description;
    std::string created_at;
    std::string updated_at;
    std::string execution_target = "local";
    std::optional<std::int64_t> cloud_automation_id;
    std::int32_t save_browser_profile = 1;  // 1 or 0, written as a number
};

struct PaginatedAutomations {
    std::vector<Automation> data;
    std::int64_t total = 0;
};

struct AutomationStep {
    std::int64_t id = 0;
    std::string action;
    std::string target;
    std::string description;
    std::optional<std::string> params;  // JSON text of any JSON value; written as that value
};

struct AutomationScript {
    std::int64_t id = 0;
    std::string name;
    std::string objective;
    std::optional<std::string> nl_description;
    std::vector<AutomationStep> steps;
    std::optional<std::string> additional_instructions;
    std::string created_at;
    std::string updated_at;
};

void to_json(nlohmann::ordered_json& out, const Automation& value);
void to_json(nlohmann::ordered_json& out, const PaginatedAutomations& value);
void to_json(nlohmann::ordered_json& out, const AutomationStep& value);
void to_json(nlohmann::ordered_json& out, const AutomationScript& value);

// Keys in any order; unknown keys ignored; null or missing for optionals.
core::Result<AutomationStep> automation_step_from_json(const nlohmann::json& object);
core::Result<AutomationScript> automation_script_from_json(const nlohmann::json& object);

}  // namespace entity::automation
