#include "repository/rows.hpp"

#include <cstring>
#include <vector>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

namespace repository::rows {
namespace {

std::optional<std::vector<std::string>> text_list(const SQLite::Statement& row, const char* name) {
    auto stored = optional_text(row, name);
    if (!stored) return std::nullopt;
    auto value = nlohmann::json::parse(*stored, nullptr, false);
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> items;
    for (const auto& item : value)
        if (item.is_string()) items.push_back(item.get<std::string>());
    return items;
}

}  // namespace

bool has_column(const SQLite::Statement& row, const char* name) {
    for (int i = 0; i < row.getColumnCount(); ++i)
        if (std::strcmp(row.getColumnName(i), name) == 0) return true;
    return false;
}

std::string text(const SQLite::Statement& row, const char* name) { return row.getColumn(name).getString(); }

std::optional<std::string> optional_text(const SQLite::Statement& row, const char* name) {
    auto column = row.getColumn(name);
    if (column.isNull()) return std::nullopt;
    return column.getString();
}

std::int64_t int64(const SQLite::Statement& row, const char* name) { return row.getColumn(name).getInt64(); }

std::optional<std::int64_t> optional_int64(const SQLite::Statement& row, const char* name) {
    auto column = row.getColumn(name);
    if (column.isNull()) return std::nullopt;
    return column.getInt64();
}

std::int32_t int32(const SQLite::Statement& row, const char* name) { return row.getColumn(name).getInt(); }

bool flag(const SQLite::Statement& row, const char* name) { return row.getColumn(name).getInt64() != 0; }

entity::automation::Automation automation(const SQLite::Statement& row) {
    entity::automation::Automation a;
    a.id = int64(row, "id");
    a.name = text(row, "name");
    a.objective = text(row, "objective");
    a.raw_script = text(row, "raw_script");
    a.generalized_script = text(row, "generalized_script");
    if (has_column(row, "nl_description")) a.nl_description = optional_text(row, "nl_description");
    a.created_at = text(row, "created_at");
    a.updated_at = text(row, "updated_at");
    if (has_column(row, "execution_target")) {
        a.execution_target = text(row, "execution_target");
        a.cloud_automation_id = optional_int64(row, "cloud_automation_id");
        a.save_browser_profile = int32(row, "save_browser_profile");
    }
    return a;
}

entity::automation_execution::AutomationExecutionRun execution_run(const SQLite::Statement& row) {
    entity::automation_execution::AutomationExecutionRun r;
    r.id = int64(row, "id");
    r.automation_id = int64(row, "automation_id");
    r.started_at = text(row, "started_at");
    r.completed_at = optional_text(row, "completed_at");
    r.status = text(row, "status");
    r.additional_instructions = optional_text(row, "additional_instructions");
    r.error_message = optional_text(row, "error_message");
    r.clipboard = optional_text(row, "clipboard");
    r.completion_message = optional_text(row, "completion_message");
    r.created_at = text(row, "created_at");
    return r;
}

entity::automation_execution::AutomationExecutionStep execution_step(const SQLite::Statement& row) {
    entity::automation_execution::AutomationExecutionStep s;
    s.id = int64(row, "id");
    s.execution_run_id = int64(row, "execution_run_id");
    s.step_number = int32(row, "step_number");
    s.timestamp = text(row, "timestamp");
    s.explanation = optional_text(row, "explanation");
    s.next_step = optional_text(row, "next_step");
    s.status = text(row, "status");
    s.error_message = optional_text(row, "error_message");
    s.created_at = text(row, "created_at");
    s.step_type = text(row, "step_type");
    return s;
}

entity::schedule::AutomationSchedule schedule(const SQLite::Statement& row) {
    entity::schedule::AutomationSchedule s;
    s.id = int64(row, "id");
    s.automation_id = int64(row, "automation_id");
    s.recurrence_type = text(row, "recurrence_type");
    s.recurrence_days = optional_text(row, "recurrence_days");
    s.execution_hour = int32(row, "execution_hour");
    s.execution_minute = int32(row, "execution_minute");
    s.timezone = text(row, "timezone");
    s.is_active = flag(row, "is_active");
    s.next_run_at = optional_text(row, "next_run_at");
    s.last_run_at = optional_text(row, "last_run_at");
    s.persistent_run_id = optional_int64(row, "persistent_run_id");
    if (has_column(row, "continuation_prompt")) s.continuation_prompt = optional_text(row, "continuation_prompt");
    s.created_at = text(row, "created_at");
    s.updated_at = text(row, "updated_at");
    return s;
}

entity::skill::Skill skill(const SQLite::Statement& row) {
    entity::skill::Skill s;
    s.id = int64(row, "id");
    s.name = text(row, "name");
    s.skill_type = entity::skill::skill_type_from_text(text(row, "skill_type"));
    s.domains = text_list(row, "domains");
    s.triggers = text_list(row, "triggers");
    if (has_column(row, "description")) s.description = text(row, "description");
    s.content = text(row, "content");
    s.is_active = flag(row, "is_active");
    s.is_default = flag(row, "is_default");
    s.created_at = text(row, "created_at");
    s.updated_at = text(row, "updated_at");
    return s;
}

entity::automation_log::AutomationLog automation_log(const SQLite::Statement& row) {
    entity::automation_log::AutomationLog l;
    l.id = int64(row, "id");
    l.automation_id = int64(row, "automation_id");
    l.timestamp = text(row, "timestamp");
    l.action_type = text(row, "action_type");
    l.element_role = optional_text(row, "element_role");
    l.element_value = optional_text(row, "element_value");
    l.element_description = optional_text(row, "element_description");
    l.window_title = text(row, "window_title");
    l.window_app_name = text(row, "window_app_name");
    l.importance_score = int32(row, "importance_score");
    l.raw_event_data = optional_text(row, "raw_event_data");
    l.sequence_number = int32(row, "sequence_number");
    return l;
}

entity::permission::Permission permission(const SQLite::Statement& row) {
    return {text(row, "app_path"), text(row, "app_name"), text(row, "icon_path"), flag(row, "allow")};
}

entity::setting::Setting setting(const SQLite::Statement& row) {
    return {text(row, "setting_key"), text(row, "setting_value")};
}

entity::activity_item::ActivityItem activity_item(const SQLite::Statement& row) {
    entity::activity_item::ActivityItem a;
    a.timestamp = text(row, "timestamp");
    a.user_id = text(row, "user_id");
    a.window_title = text(row, "window_title");
    a.window_app_name = text(row, "window_app_name");
    a.ocr_text = text(row, "ocr_text");
    a.original_ocr_text = text(row, "original_ocr_text");
    a.interval_length = static_cast<std::uint32_t>(row.getColumn("interval_length").getInt64());
    a.os_details = text(row, "os_details");
    a.similarity_percentage_to_previous_ocr_text = text(row, "similarity_percentage_to_previous_ocr_text");
    a.full_activity_text = text(row, "full_activity_text");
    a.editing_mode = text(row, "editing_mode");
    a.keypress_count = static_cast<std::uint32_t>(row.getColumn("keypress_count").getInt64());
    a.element_tree_dump = text(row, "element_tree_dump");
    a.detected_actions = text(row, "detected_actions");
    a.automation_id = optional_int64(row, "automation_id");
    return a;
}

}  // namespace repository::rows
