/*
 * Declares the saved-automation records and the field tables that drive both writing and reading
 * them. Each fields_of tuple pairs a JSON key with a member in output order. added_later marks
 * keys that older files may lack, JsonText marks a string that holds JSON, and ListOf carries the
 * reader used for each element of a nested list. Only AutomationStep and AutomationScript have
 * readers; the row and the page are only written.
 */
#pragma once
// Saved tasks: the automation row, a page of them, and the editable script view.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "entity/record_fields.hpp"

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
    // This default is also what a file without the key reads as, since the field is marked
    // added_later below.
    std::string execution_target = "local";
    std::optional<std::int64_t> cloud_automation_id;
    std::int32_t save_browser_profile = 1;  // 1 or 0, written as a number
};

// total is a separate count and is not derived from data.size() here.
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

// Unlike Automation it holds parsed steps instead of the script text, and has no cloud or
// browser-profile fields.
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

// Files written before the later columns (nl_description, the cloud columns)
// read those fields with their defaults.
constexpr auto fields_of(std::type_identity<Automation>) {
    using record_fields::added_later, record_fields::field;
    return std::tuple{
        field("id", &Automation::id),
        field("name", &Automation::name),
        field("objective", &Automation::objective),
        field("raw_script", &Automation::raw_script),
        field("generalized_script", &Automation::generalized_script),
        added_later(field("nl_description", &Automation::nl_description)),
        field("created_at", &Automation::created_at),
        field("updated_at", &Automation::updated_at),
        added_later(field("execution_target", &Automation::execution_target)),
        added_later(field("cloud_automation_id", &Automation::cloud_automation_id)),
        added_later(field("save_browser_profile", &Automation::save_browser_profile)),
    };
}

constexpr auto fields_of(std::type_identity<PaginatedAutomations>) {
    using record_fields::field;
    // No reader is declared for the page, so data needs no ListOf element reader.
    return std::tuple{field("data", &PaginatedAutomations::data), field("total", &PaginatedAutomations::total)};
}

constexpr auto fields_of(std::type_identity<AutomationStep>) {
    using record_fields::field;
    return std::tuple{
        field("id", &AutomationStep::id),
        field("action", &AutomationStep::action),
        field("target", &AutomationStep::target),
        field("description", &AutomationStep::description),
        field("params", &AutomationStep::params, record_fields::JsonText{}),
    };
}

constexpr auto fields_of(std::type_identity<AutomationScript>) {
    using record_fields::field;
    return std::tuple{
        field("id", &AutomationScript::id),
        field("name", &AutomationScript::name),
        field("objective", &AutomationScript::objective),
        field("nl_description", &AutomationScript::nl_description),
        field("steps", &AutomationScript::steps, record_fields::ListOf<AutomationStep>{automation_step_from_json}),
        field("additional_instructions", &AutomationScript::additional_instructions),
        field("created_at", &AutomationScript::created_at),
        field("updated_at", &AutomationScript::updated_at),
    };
}

}  // namespace entity::automation
