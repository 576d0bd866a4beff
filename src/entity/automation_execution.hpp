/*
 * Declares the records for automation runs and their steps, plus a run bundled with its steps and
 * a page of such bundles. Each fields_of tuple pairs a JSON key with a member in output order, and
 * nested records are written under their own key as objects of their own. Only writers are
 * declared, so these types go out as JSON but are not read back through this code. No field here
 * is marked added_later.
 */
#pragma once
// Runs of automations and their steps.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "entity/record_fields.hpp"

namespace entity::automation_execution {

struct AutomationExecutionRun {
    std::int64_t id = 0;
    std::int64_t automation_id = 0;
    std::string started_at;
    std::optional<std::string> completed_at;
    std::string status;
    std::optional<std::string> additional_instructions;
    std::optional<std::string> error_message;
    std::optional<std::string> clipboard;
    std::optional<std::string> completion_message;
    std::string created_at;
};

struct AutomationExecutionStep {
    std::int64_t id = 0;
    std::int64_t execution_run_id = 0;
    std::int32_t step_number = 0;
    std::string timestamp;
    std::optional<std::string> explanation;
    std::optional<std::string> next_step;
    std::string status;
    std::optional<std::string> error_message;
    std::string created_at;
    std::string step_type;
};

// The run is written as one object under "run", beside its steps, rather than flattened into this
// record.
struct ExecutionRunWithSteps {
    AutomationExecutionRun run;
    std::vector<AutomationExecutionStep> steps;
    std::optional<std::string> automation_name;
};

// total is held apart from data.size() and is not computed from it here.
struct PaginatedExecutionHistory {
    std::vector<ExecutionRunWithSteps> data;
    std::int64_t total = 0;
};

void to_json(nlohmann::ordered_json& out, const AutomationExecutionRun& value);
void to_json(nlohmann::ordered_json& out, const AutomationExecutionStep& value);
void to_json(nlohmann::ordered_json& out, const ExecutionRunWithSteps& value);
void to_json(nlohmann::ordered_json& out, const PaginatedExecutionHistory& value);

constexpr auto fields_of(std::type_identity<AutomationExecutionRun>) {
    using record_fields::field;
    using R = AutomationExecutionRun;
    return std::tuple{
        field("id", &R::id),
        field("automation_id", &R::automation_id),
        field("started_at", &R::started_at),
        field("completed_at", &R::completed_at),
        field("status", &R::status),
        field("additional_instructions", &R::additional_instructions),
        field("error_message", &R::error_message),
        field("clipboard", &R::clipboard),
        field("completion_message", &R::completion_message),
        field("created_at", &R::created_at),
    };
}

constexpr auto fields_of(std::type_identity<AutomationExecutionStep>) {
    using record_fields::field;
    using R = AutomationExecutionStep;
    return std::tuple{
        field("id", &R::id),
        field("execution_run_id", &R::execution_run_id),
        field("step_number", &R::step_number),
        field("timestamp", &R::timestamp),
        field("explanation", &R::explanation),
        field("next_step", &R::next_step),
        field("status", &R::status),
        field("error_message", &R::error_message),
        field("created_at", &R::created_at),
        field("step_type", &R::step_type),
    };
}

constexpr auto fields_of(std::type_identity<ExecutionRunWithSteps>) {
    using record_fields::field;
    using R = ExecutionRunWithSteps;
    // Keys come out as run, steps, automation_name in this order.
    return std::tuple{field("run", &R::run), field("steps", &R::steps), field("automation_name", &R::automation_name)};
}

constexpr auto fields_of(std::type_identity<PaginatedExecutionHistory>) {
    using record_fields::field;
    return std::tuple{field("data", &PaginatedExecutionHistory::data),
                      field("total", &PaginatedExecutionHistory::total)};
}

}  // namespace entity::automation_execution
