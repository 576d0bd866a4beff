#include "entity/automation.hpp"

#include "entity/json_fields.hpp"

namespace entity::automation {

using nlohmann::ordered_json;
using json_fields::nullable;

void to_json(ordered_json& out, const Automation& v) {
    out = ordered_json::object();
    out["id"] = v.id;
    out["name"] = v.name;
    out["objective"] = v.objective;
    out["raw_script"] = v.raw_script;
    out["generalized_script"] = v.generalized_script;
    out["nl_description"] = nullable<ordered_json>(v.nl_description);
    out["created_at"] = v.created_at;
    out["updated_at"] = v.updated_at;
    out["execution_target"] = v.execution_target;
    out["cloud_automation_id"] = nullable<ordered_json>(v.cloud_automation_id);
    out["save_browser_profile"] = v.save_browser_profile;
}

void to_json(ordered_json& out, const PaginatedAutomations& v) {
    out = ordered_json::object();
    out["data"] = v.data;
    out["total"] = v.total;
}

void to_json(ordered_json& out, const AutomationStep& v) {
    out = ordered_json::object();
    out["id"] = v.id;
    out["action"] = v.action;
    out["target"] = v.target;
    out["description"] = v.description;
    out["params"] = json_fields::json_text_value<ordered_json>(v.params);
}

void to_json(ordered_json& out, const AutomationScript& v) {
    out = ordered_json::object();
    out["id"] = v.id;
    out["name"] = v.name;
    out["objective"] = v.objective;
    out["nl_description"] = nullable<ordered_json>(v.nl_description);
    out["steps"] = v.steps;
    out["additional_instructions"] = nullable<ordered_json>(v.additional_instructions);
    out["created_at"] = v.created_at;
    out["updated_at"] = v.updated_at;
}

core::Result<AutomationStep> automation_step_from_json(const nlohmann::json& object) {
    if (!object.is_object()) return core::fail("automation step must be an object");
    AutomationStep step;
    step.id = TRY(json_fields::required<std::int64_t>(object, "id"));
    step.action = TRY(json_fields::required<std::string>(object, "action"));
    step.target = TRY(json_fields::required<std::string>(object, "target"));
    step.description = TRY(json_fields::required<std::string>(object, "description"));
    if (auto it = object.find("params"); it != object.end() && !it->is_null()) step.params = it->dump();
    return step;
}

core::Result<AutomationScript> automation_script_from_json(const nlohmann::json& object) {
    if (!object.is_object()) return core::fail("automation script must be an object");
    AutomationScript script;
    script.id = TRY(json_fields::required<std::int64_t>(object, "id"));
    script.name = TRY(json_fields::required<std::string>(object, "name"));
    script.objective = TRY(json_fields::required<std::string>(object, "objective"));
    script.nl_description = TRY(json_fields::optional<std::string>(object, "nl_description"));
    auto steps = object.find("steps");
    if (steps == object.end()) return core::fail("missing field `steps`");
    if (!steps->is_array()) return core::fail("invalid type for field `steps`");
    for (const auto& step : *steps) script.steps.push_back(TRY(automation_step_from_json(step)));
    script.additional_instructions = TRY(json_fields::optional<std::string>(object, "additional_instructions"));
    script.created_at = TRY(json_fields::required<std::string>(object, "created_at"));
    script.updated_at = TRY(json_fields::required<std::string>(object, "updated_at"));
    return script;
}

}  // namespace entity::automation
