#pragma once
// Processed recorded actions (rows of automation_logs) and the readable steps of
// an automation summary.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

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

void to_json(nlohmann::ordered_json& out, const AutomationLog& value);
void to_json(nlohmann::ordered_json& out, const AutomationStep& value);

}  // namespace entity::automation_log
