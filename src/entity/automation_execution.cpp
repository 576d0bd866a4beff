#include "entity/automation_execution.hpp"

#include "entity/json_fields.hpp"

namespace entity::automation_execution {

using nlohmann::ordered_json;
using json_fields::nullable;

void to_json(ordered_json& out, const AutomationExecutionRun& v) {
    out = ordered_json::object();
    out["id"] = v.id;
    out["automation_id"] = v.automation_id;
    out["started_at"] = v.started_at;
    out["completed_at"] = nullable<ordered_json>(v.completed_at);
    out["status"] = v.status;
    out["additional_instructions"] = nullable<ordered_json>(v.additional_instructions);
    out["error_message"] = nullable<ordered_json>(v.error_message);
    out["clipboard"] = nullable<ordered_json>(v.clipboard);
    out["completion_message"] = nullable<ordered_json>(v.completion_message);
    out["created_at"] = v.created_at;
}

void to_json(ordered_json& out, const AutomationExecutionStep& v) {
    out = ordered_json::object();
    out["id"] = v.id;
    out["execution_run_id"] = v.execution_run_id;
    out["step_number"] = v.step_number;
    out["timestamp"] = v.timestamp;
    out["explanation"] = nullable<ordered_json>(v.explanation);
    out["next_step"] = nullable<ordered_json>(v.next_step);
    out["status"] = v.status;
    out["error_message"] = nullable<ordered_json>(v.error_message);
    out["created_at"] = v.created_at;
    out["step_type"] = v.step_type;
}

void to_json(ordered_json& out, const ExecutionRunWithSteps& v) {
    out = ordered_json::object();
    out["run"] = v.run;
    out["steps"] = v.steps;
    out["automation_name"] = nullable<ordered_json>(v.automation_name);
}

void to_json(ordered_json& out, const PaginatedExecutionHistory& v) {
    out = ordered_json::object();
    out["data"] = v.data;
    out["total"] = v.total;
}

}  // namespace entity::automation_execution
