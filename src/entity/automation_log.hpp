/*
 * Declares the processed recorded-action row, the readable step and the summary that groups those
 * steps, with a field table for each. Each fields_of tuple pairs a JSON key with a member in
 * output order, and parameters is marked JsonText so its text goes out as a JSON value. Only
 * writers are declared, so these records are not read back through this code.
 */
#pragma once
// Processed recorded actions (rows of automation_logs) and the readable steps of
// an automation summary.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "entity/record_fields.hpp"

namespace entity::automation_log {

struct AutomationLog {
    std::int64_t id = 0;
    std::int64_t automation_id = 0;
    std::string timestamp;
    std::string action_type;
    std::optional<std::string> element_role;
    std::optional<std::string> element_value;
    std::optional<std::string> element_description;
    std::string window_title;
    std::string window_app_name;
    // A row built without a score starts at 5, not 0.
    std::int32_t importance_score = 5;
    std::optional<std::string> raw_event_data;
    std::int32_t sequence_number = 0;
};

// Distinct from entity::automation::AutomationStep (a scripted step).
struct AutomationStep {
    std::int32_t step_number = 0;
    std::string description;
    std::string action_type;
    std::optional<std::string> target;
    std::optional<std::string> parameters;  // JSON text of any JSON value; written as that value
};

// The readable steps of a processed recording.
struct AutomationSummary {
    std::int64_t automation_id = 0;
    std::string name;
    std::string objective;
    std::vector<AutomationStep> steps;
    std::int64_t duration_seconds = 0;  // first entry to last, whole seconds
    std::int32_t app_count = 0;         // distinct applications
    std::string created_at;
};

void to_json(nlohmann::ordered_json& out, const AutomationLog& value);
void to_json(nlohmann::ordered_json& out, const AutomationStep& value);
void to_json(nlohmann::ordered_json& out, const AutomationSummary& value);

// Keys follow the struct's member order.
constexpr auto fields_of(std::type_identity<AutomationLog>) {
    using record_fields::field;
    using R = AutomationLog;
    return std::tuple{
        field("id", &R::id),
        field("automation_id", &R::automation_id),
        field("timestamp", &R::timestamp),
        field("action_type", &R::action_type),
        field("element_role", &R::element_role),
        field("element_value", &R::element_value),
        field("element_description", &R::element_description),
        field("window_title", &R::window_title),
        field("window_app_name", &R::window_app_name),
        field("importance_score", &R::importance_score),
        field("raw_event_data", &R::raw_event_data),
        field("sequence_number", &R::sequence_number),
    };
}

constexpr auto fields_of(std::type_identity<AutomationStep>) {
    using record_fields::field;
    using R = AutomationStep;
    return std::tuple{
        field("step_number", &R::step_number),
        field("description", &R::description),
        field("action_type", &R::action_type),
        field("target", &R::target),
        field("parameters", &R::parameters, record_fields::JsonText{}),
    };
}

constexpr auto fields_of(std::type_identity<AutomationSummary>) {
    using record_fields::field;
    using R = AutomationSummary;
    return std::tuple{
        field("automation_id", &R::automation_id),
        field("name", &R::name),
        field("objective", &R::objective),
        field("steps", &R::steps),
        field("duration_seconds", &R::duration_seconds),
        field("app_count", &R::app_count),
        field("created_at", &R::created_at),
    };
}

}  // namespace entity::automation_log
