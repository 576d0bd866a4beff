#pragma once
// Runs of automations and their steps.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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

struct ExecutionRunWithSteps {
    AutomationExecutionRun run;
    std::vector<AutomationExecutionStep> steps;
    std::optional<std::string> automation_name;
};

struct PaginatedExecutionHistory {
    std::vector<ExecutionRunWithSteps> data;
    std::int64_t total = 0;
};

void to_json(nlohmann::ordered_json& out, const AutomationExecutionRun& value);
void to_json(nlohmann::ordered_json& out, const AutomationExecutionStep& value);
void to_json(nlohmann::ordered_json& out, const ExecutionRunWithSteps& value);
void to_json(nlohmann::ordered_json& out, const PaginatedExecutionHistory& value);

}  // namespace entity::automation_execution
