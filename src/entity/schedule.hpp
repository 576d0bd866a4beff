#pragma once
// Recurring schedules of automations.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace entity::schedule {

struct AutomationSchedule {
    std::int64_t id = 0;
    std::int64_t automation_id = 0;
    std::string recurrence_type;
    std::optional<std::string> recurrence_days;  // the column's JSON text as stored, e.g. "[1,3,5]"
    std::int32_t execution_hour = 0;
    std::int32_t execution_minute = 0;
    std::string timezone;
    bool is_active = true;
    std::optional<std::string> next_run_at;
    std::optional<std::string> last_run_at;
    std::optional<std::int64_t> persistent_run_id;
    std::optional<std::string> continuation_prompt;
    std::string created_at;
    std::string updated_at;
};

// One entry of the schedule list shown to the user (no creation or update times).
struct ScheduleWithName {
    std::int64_t id = 0;
    std::int64_t automation_id = 0;
    std::string automation_name;
    std::string recurrence_type;
    std::optional<std::vector<std::int32_t>> recurrence_days;  // 0 = Sunday
    std::int32_t execution_hour = 0;
    std::int32_t execution_minute = 0;
    std::string timezone;
    bool is_active = true;
    std::optional<std::string> next_run_at;
    std::optional<std::string> last_run_at;
    std::optional<std::int64_t> persistent_run_id;
    std::optional<std::string> continuation_prompt;
};

// The schedule reaches the front end as a generic JSON value: keys sorted by name.
void to_json(nlohmann::json& out, const AutomationSchedule& value);
void to_json(nlohmann::ordered_json& out, const ScheduleWithName& value);

}  // namespace entity::schedule
