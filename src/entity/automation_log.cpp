/*
 * Writes recorded-action rows, summary steps and summaries as ordered JSON through
 * json_fields::write_record, keyed by the header's field tables.
 */
#include "entity/automation_log.hpp"

#include "entity/json_fields.hpp"

namespace entity::automation_log {

using nlohmann::ordered_json;
using json_fields::write_record;

void to_json(ordered_json& out, const AutomationLog& v) { write_record(out, v); }
void to_json(ordered_json& out, const AutomationStep& v) { write_record(out, v); }
void to_json(ordered_json& out, const AutomationSummary& v) { write_record(out, v); }

}  // namespace entity::automation_log
