/*
 * Declares two schedule records and their field lists. AutomationSchedule mirrors a stored row.
 * ScheduleWithName is the user-facing list entry, carrying the automation's name and the weekdays
 * as numbers. Each record's fields_of tuple names its JSON keys and columns and drives its JSON
 * output through the to_json functions declared here.
 */
#pragma once
// Recurring schedules of automations.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "entity/record_fields.hpp"

namespace entity::schedule {

struct AutomationSchedule {
    std::int64_t id = 0;
    std::int64_t automation_id = 0;
    std::string recurrence_type;
    // Read and written by the AsIs codec, so its JSON form is a string such as "[1,3,5]", not an
    // array; ScheduleWithName carries the decoded list.
    std::optional<std::string> recurrence_days;  // the column's JSON text as stored, e.g. "[1,3,5]"
    std::int32_t execution_hour = 0;
    std::int32_t execution_minute = 0;
    std::string timezone;
    // Defaults to true, so a schedule built without setting it counts as active.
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
    // Written as a JSON array of integers when present and null when absent; with 0 as Sunday,
    // Monday, Wednesday and Friday are [1,3,5].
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

// Both reach the front end with their keys in field order.
void to_json(nlohmann::ordered_json& out, const AutomationSchedule& value);
void to_json(nlohmann::ordered_json& out, const ScheduleWithName& value);

// Rows of files written before continuation_prompt existed read it as none.
constexpr auto fields_of(std::type_identity<AutomationSchedule>) {
    using record_fields::added_later, record_fields::field;
    using R = AutomationSchedule;
    // This order is the key order to_json writes; each name is both the JSON key and the column
    // name.
    return std::tuple{
        field("id", &R::id),
        field("automation_id", &R::automation_id),
        field("recurrence_type", &R::recurrence_type),
        field("recurrence_days", &R::recurrence_days),
        field("execution_hour", &R::execution_hour),
        field("execution_minute", &R::execution_minute),
        field("timezone", &R::timezone),
        field("is_active", &R::is_active),
        field("next_run_at", &R::next_run_at),
        field("last_run_at", &R::last_run_at),
        field("persistent_run_id", &R::persistent_run_id),
        added_later(field("continuation_prompt", &R::continuation_prompt)),
        field("created_at", &R::created_at),
        field("updated_at", &R::updated_at),
    };
}

constexpr auto fields_of(std::type_identity<ScheduleWithName>) {
    using record_fields::field;
    using R = ScheduleWithName;
    // Same order as AutomationSchedule, with automation_name after automation_id; here no field is
    // marked added_later.
    return std::tuple{
        field("id", &R::id),
        field("automation_id", &R::automation_id),
        field("automation_name", &R::automation_name),
        field("recurrence_type", &R::recurrence_type),
        field("recurrence_days", &R::recurrence_days),
        field("execution_hour", &R::execution_hour),
        field("execution_minute", &R::execution_minute),
        field("timezone", &R::timezone),
        field("is_active", &R::is_active),
        field("next_run_at", &R::next_run_at),
        field("last_run_at", &R::last_run_at),
        field("persistent_run_id", &R::persistent_run_id),
        field("continuation_prompt", &R::continuation_prompt),
    };
}

}  // namespace entity::schedule
