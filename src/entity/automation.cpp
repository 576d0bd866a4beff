/*
 * Writes the four automation records through json_fields::write_record and reads steps and scripts
 * back through read_record, which reports the given message when the input is not an object.
 */
#include "entity/automation.hpp"

#include "entity/json_fields.hpp"

namespace entity::automation {

using nlohmann::ordered_json;
using json_fields::write_record;

void to_json(ordered_json& out, const Automation& v) { write_record(out, v); }
void to_json(ordered_json& out, const PaginatedAutomations& v) { write_record(out, v); }
void to_json(ordered_json& out, const AutomationStep& v) { write_record(out, v); }
void to_json(ordered_json& out, const AutomationScript& v) { write_record(out, v); }

core::Result<AutomationStep> automation_step_from_json(const nlohmann::json& object) {
    // The header passes this same reader to the script's steps list, so every step inside a script
    // is read by it too.
    return json_fields::read_record<AutomationStep>(object, "automation step must be an object");
}

core::Result<AutomationScript> automation_script_from_json(const nlohmann::json& object) {
    return json_fields::read_record<AutomationScript>(object, "automation script must be an object");
}

}  // namespace entity::automation
