/*
 * Writes run, step, run-with-steps and history records as ordered JSON through
 * json_fields::write_record, driven by the field tables in the header.
 */
#include "entity/automation_execution.hpp"

#include "entity/json_fields.hpp"

namespace entity::automation_execution {

using nlohmann::ordered_json;
using json_fields::write_record;

void to_json(ordered_json& out, const AutomationExecutionRun& v) { write_record(out, v); }
void to_json(ordered_json& out, const AutomationExecutionStep& v) { write_record(out, v); }
void to_json(ordered_json& out, const ExecutionRunWithSteps& v) { write_record(out, v); }
void to_json(ordered_json& out, const PaginatedExecutionHistory& v) { write_record(out, v); }

}  // namespace entity::automation_execution
