#include "entity/automation_log.hpp"

#include "entity/json_fields.hpp"

namespace entity::automation_log {

using nlohmann::ordered_json;
using json_fields::nullable;

void to_json(ordered_json& out, const AutomationLog& v) {
    out = ordered_json::object();
    out["id"] = v.id;
    out["automation_id"] = v.automation_id;
    out["timestamp"] = v.timestamp;
    out["action_type"] = v.action_type;
    out["element_role"] = nullable<ordered_json>(v.element_role);
    out["element_value"] = nullable<ordered_json>(v.element_value);
    out["element_description"] = nullable<ordered_json>(v.element_description);
    out["window_title"] = v.window_title;
    out["window_app_name"] = v.window_app_name;
    out["importance_score"] = v.importance_score;
    out["raw_event_data"] = nullable<ordered_json>(v.raw_event_data);
    out["sequence_number"] = v.sequence_number;
}

void to_json(ordered_json& out, const AutomationStep& v) {
    out = ordered_json::object();
    out["step_number"] = v.step_number;
    out["description"] = v.description;
    out["action_type"] = v.action_type;
    out["target"] = nullable<ordered_json>(v.target);
    out["parameters"] = json_fields::json_text_value<ordered_json>(v.parameters);
}

}  // namespace entity::automation_log
