/*
 * Serializes SyntheticGenerationResponse as an ordered JSON object, so keys keep insertion order.
 * or_null turns each empty optional into JSON null, so all six keys are always present. Any
 * earlier content of `out` is replaced.
 */
#include <nlohmann/json.hpp>

#include "engine/synthetic_automation/synthetic_automation.hpp"

namespace engine::synthetic_automation {
namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const SyntheticGenerationResponse& value) {
    out = nlohmann::ordered_json::object();
    out["success"] = value.success;
    out["automation_id"] = or_null(value.automation_id);
    out["error"] = or_null(value.error);
    out["generated_name"] = or_null(value.generated_name);
    out["direct_response"] = or_null(value.direct_response);
    out["execution_run_id"] = or_null(value.execution_run_id);
}

}  // namespace engine::synthetic_automation
