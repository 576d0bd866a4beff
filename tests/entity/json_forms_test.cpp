/*
 * Checks the exact JSON forms of entity records and the rules for reading automation scripts back.
 * Each record is built positionally and written through nlohmann::ordered_json, which keeps keys
 * in the order they are inserted. Each dump is then compared byte for byte with a fixed string, so
 * key order, null for empty optionals and nested arrays and objects are all pinned.
 * automation_script_from_json is checked for round trips and for its error texts.
 * skill_type_from_text is checked for case handling and its fallback.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "entity/activity_item.hpp"
#include "entity/automation.hpp"
#include "entity/automation_execution.hpp"
#include "entity/automation_log.hpp"
#include "entity/permission.hpp"
#include "entity/schedule.hpp"
#include "entity/setting.hpp"
#include "entity/skill.hpp"
#include "entity/usage_session.hpp"

namespace {

using nlohmann::ordered_json;

template <class Record>
std::string ordered(const Record& record) {
    // Plain nlohmann::json sorts keys alphabetically. ordered_json keeps insertion order, which
    // the fixed expected strings depend on.
    return ordered_json(record).dump();
}

TEST(EntityJson, AutomationWithAndWithoutOptionals) {
    // Empty optionals are written as null, not left out.
    entity::automation::Automation a{7, "Report", "Send it", "raw", "{\"steps\":[]}", std::nullopt,
                                     "2026-05-06T10:00:00.000000+02:00", "2026-05-06 08:00:00", "local",
                                     std::nullopt, 0};
    EXPECT_EQ(ordered(a),
              R"({"id":7,"name":"Report","objective":"Send it","raw_script":"raw","generalized_script":"{\"steps\":[]}",)"
              R"("nl_description":null,"created_at":"2026-05-06T10:00:00.000000+02:00","updated_at":"2026-05-06 08:00:00",)"
              R"("execution_target":"local","cloud_automation_id":null,"save_browser_profile":0})");

    a.nl_description = "1. Open mail";
    a.cloud_automation_id = 99;
    a.save_browser_profile = 1;
    // A page of automations is written as "data", holding the records, and "total", holding the
    // count given here, not the list's length.
    entity::automation::PaginatedAutomations page{{a}, 12};
    const auto json = ordered_json(page);
    EXPECT_EQ(json["data"][0]["nl_description"], "1. Open mail");
    EXPECT_EQ(json["data"][0]["cloud_automation_id"], 99);
    // Comparing the dump against "1" shows the flag is written as a number, not as true.
    EXPECT_EQ(json["data"][0]["save_browser_profile"].dump(), "1");
    EXPECT_EQ(json["total"], 12);
}

TEST(EntityJson, AutomationScriptWritesAndReadsBack) {
    // A step's params holds JSON text that is written as a nested object. With no params, it is
    // written as null.
    entity::automation::AutomationScript script{
        3, "n", "o", std::nullopt,
        {{1, "click", "AXButton:Send", "Send it", std::string(R"({"times":2})")},
         {2, "type", "AXTextField:To", "", std::nullopt}},
        "be quick", "c", "u"};
    const auto text = ordered(script);
    EXPECT_EQ(text,
              R"({"id":3,"name":"n","objective":"o","nl_description":null,"steps":[)"
              R"({"id":1,"action":"click","target":"AXButton:Send","description":"Send it","params":{"times":2}},)"
              R"({"id":2,"action":"type","target":"AXTextField:To","description":"","params":null}],)"
              R"("additional_instructions":"be quick","created_at":"c","updated_at":"u"})");

    // Reading back and writing again must give the same bytes, so params survives the round trip
    // as text.
    auto back = entity::automation::automation_script_from_json(nlohmann::json::parse(text));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(ordered(*back), text);
}

TEST(EntityJson, AutomationScriptReadingRules) {
    struct Case {
        const char* input;
        const char* error;  // empty: accepted
    };
    // Keys may come in any order, and unknown keys such as "theme" are ignored. Errors quote the
    // field in backticks. The smallest i64 is accepted. 1.5, 1e91, 2^63 and true are refused, and
    // so is 2e0 inside a step, even though its value is whole.
    const Case cases[] = {
        {R"({"updated_at":"u","created_at":"c","steps":[],"objective":"o","name":"n","id":1,"theme":"dark"})", ""},
        {R"({"id":1,"name":"n","objective":"o","steps":[],"created_at":"c","updated_at":"u","nl_description":null})", ""},
        {R"({"id":1,"name":"n","objective":"o","created_at":"c","updated_at":"u"})", "missing field `steps`"},
        {R"({"id":"1","name":"n","objective":"o","steps":[],"created_at":"c","updated_at":"u"})",
         "invalid type for field `id`"},
        // Integer ids: no fraction, no exponent form, nothing beyond i64, no boolean.
        {R"({"id":-9223372036854775808,"name":"n","objective":"o","steps":[],"created_at":"c","updated_at":"u"})", ""},
        {R"({"id":1.5,"name":"n","objective":"o","steps":[],"created_at":"c","updated_at":"u"})",
         "invalid type for field `id`"},
        {R"({"id":1e91,"name":"n","objective":"o","steps":[],"created_at":"c","updated_at":"u"})",
         "invalid type for field `id`"},
        {R"({"id":9223372036854775808,"name":"n","objective":"o","steps":[],"created_at":"c","updated_at":"u"})",
         "invalid type for field `id`"},
        {R"({"id":true,"name":"n","objective":"o","steps":[],"created_at":"c","updated_at":"u"})",
         "invalid type for field `id`"},
        {R"({"id":1,"name":"n","objective":"o","steps":[{"id":2e0,"action":"a","target":"t","description":"d"}],)"
         R"("created_at":"c","updated_at":"u"})",
         "invalid type for field `id`"},
        {R"({"id":1,"name":"n","objective":"o","steps":[{"id":1,"action":"a","target":"t"}],"created_at":"c",)"
         R"("updated_at":"u"})",
         "missing field `description`"},
    };
    for (const auto& c : cases) {
        auto parsed = entity::automation::automation_script_from_json(nlohmann::json::parse(c.input));
        // An empty error string marks a case that must be accepted.
        if (*c.error == '\0') {
            EXPECT_TRUE(parsed) << c.input << ": " << parsed.error();
        } else {
            ASSERT_FALSE(parsed) << c.input;
            EXPECT_EQ(parsed.error(), c.error);
        }
    }
}

TEST(EntityJson, RunsAndSteps) {
    entity::automation_execution::AutomationExecutionRun run{
        5, 7, "2026-05-06T08:00:00.000000+00:00", std::nullopt, "running", std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, "2026-05-06T08:00:00.000000+00:00"};
    entity::automation_execution::AutomationExecutionStep step{
        9, 5, 1, "t", "Clicking Send", std::nullopt, "completed", std::nullopt, "c", "completion"};
    // A history entry holds the run, its steps and automation_name, written here as null because
    // it is nullopt.
    entity::automation_execution::PaginatedExecutionHistory history{{{run, {step}, std::nullopt}}, 1};
    EXPECT_EQ(ordered(history),
              R"({"data":[{"run":{"id":5,"automation_id":7,"started_at":"2026-05-06T08:00:00.000000+00:00",)"
              R"("completed_at":null,"status":"running","additional_instructions":null,"error_message":null,)"
              R"("clipboard":null,"completion_message":null,"created_at":"2026-05-06T08:00:00.000000+00:00"},)"
              R"("steps":[{"id":9,"execution_run_id":5,"step_number":1,"timestamp":"t","explanation":"Clicking Send",)"
              R"("next_step":null,"status":"completed","error_message":null,"created_at":"c","step_type":"completion"}],)"
              R"("automation_name":null}],"total":1})");
}

TEST(EntityJson, SchedulesKeepTheirFieldOrder) {
    entity::schedule::AutomationSchedule schedule{1, 7, "weekly", "[1,3,5]", 9, 30, "UTC", true, std::nullopt,
                                                  std::nullopt, std::nullopt, std::nullopt, "c", "u"};
    // In AutomationSchedule, recurrence_days is text and is written as the string "[1,3,5]".
    EXPECT_EQ(ordered(schedule),
              R"({"id":1,"automation_id":7,"recurrence_type":"weekly","recurrence_days":"[1,3,5]",)"
              R"("execution_hour":9,"execution_minute":30,"timezone":"UTC","is_active":true,"next_run_at":null,)"
              R"("last_run_at":null,"persistent_run_id":null,"continuation_prompt":null,"created_at":"c",)"
              R"("updated_at":"u"})");

    entity::schedule::ScheduleWithName entry{1, 7, "Report", "daily", std::nullopt, 9, 0, "UTC", false,
                                             "n", std::nullopt, 4, "go on"};
    EXPECT_EQ(ordered(entry),
              R"({"id":1,"automation_id":7,"automation_name":"Report","recurrence_type":"daily",)"
              R"("recurrence_days":null,"execution_hour":9,"execution_minute":0,"timezone":"UTC","is_active":false,)"
              R"("next_run_at":"n","last_run_at":null,"persistent_run_id":4,"continuation_prompt":"go on"})");
    // In ScheduleWithName, recurrence_days is an optional vector of int32 written as a JSON array.
    // It was nullopt above, which writes null.
    entry.recurrence_days = std::vector<std::int32_t>{1, 3};
    EXPECT_EQ(ordered_json(entry)["recurrence_days"].dump(), "[1,3]");
}

TEST(EntityJson, SkillAndItsType) {
    // SkillType::Role is written as lowercase "role".
    entity::skill::Skill skill{4, "Bugmaster", entity::skill::SkillType::Role, std::vector<std::string>{},
                               std::nullopt, "d", "c", true, true, "t1", "t2"};
    EXPECT_EQ(ordered(skill),
              R"({"id":4,"name":"Bugmaster","skill_type":"role","domains":[],"triggers":null,"description":"d",)"
              R"("content":"c","is_active":true,"is_default":true,"created_at":"t1","updated_at":"t2"})");

    using entity::skill::SkillType;
    // ASCII case is ignored. Every other text, including "Apps", an empty string and the non-ASCII
    // "rôle", falls back to Site.
    const std::pair<const char*, SkillType> cases[] = {
        {"role", SkillType::Role}, {"ROLE", SkillType::Role}, {"App", SkillType::App}, {"Apps", SkillType::Site},
        {"", SkillType::Site},     {"site", SkillType::Site}, {"rôle", SkillType::Site},
    };
    for (const auto& [text, type] : cases) EXPECT_EQ(entity::skill::skill_type_from_text(text), type) << text;
}

TEST(EntityJson, UsageSessionWritesItsUsageAsItsOwnKeys) {
    // The braced usage values are written as separate top-level keys, placed between created_at
    // and provider rather than nested.
    entity::usage_session::UsageSession session{3, "u1", 7, "s", std::nullopt, 61, 2, "completed", "c",
                                                {120, 8, 100, 3, 2}, "claude"};
    EXPECT_EQ(ordered(session),
              R"({"id":3,"user_id":"u1","automation_id":7,"started_at":"s","ended_at":null,"total_seconds":61,)"
              R"("billed_minutes":2,"status":"completed","created_at":"c","total_input_tokens":120,)"
              R"("total_output_tokens":8,"cache_read_tokens":100,"cache_creation_tokens":3,"api_calls":2,)"
              R"("provider":"claude"})");
}

TEST(EntityJson, ActivityLogPermissionAndSetting) {
    // A default-constructed item writes empty strings and zero counts, and automation_id is
    // written as null.
    entity::activity_item::ActivityItem item;
    item.timestamp = "t";
    item.interval_length = 10;
    EXPECT_EQ(ordered(item),
              R"({"timestamp":"t","user_id":"","window_title":"","window_app_name":"","ocr_text":"",)"
              R"("original_ocr_text":"","interval_length":10,"os_details":"",)"
              R"("similarity_percentage_to_previous_ocr_text":"","full_activity_text":"","editing_mode":"",)"
              R"("keypress_count":0,"element_tree_dump":"","detected_actions":"","automation_id":null})");

    entity::automation_log::AutomationLog log{1, 7, "t", "click", "AXButton", std::nullopt, std::nullopt,
                                              "Inbox", "Mail", 8, std::nullopt, 3};
    EXPECT_EQ(ordered(log),
              R"({"id":1,"automation_id":7,"timestamp":"t","action_type":"click","element_role":"AXButton",)"
              R"("element_value":null,"element_description":null,"window_title":"Inbox","window_app_name":"Mail",)"
              R"("importance_score":8,"raw_event_data":null,"sequence_number":3})");

    // parameters holds JSON text and is written as the array ["Mail"], not as a string.
    entity::automation_log::AutomationStep summary_step{1, "Open Mail", "launch", std::nullopt, "[\"Mail\"]"};
    EXPECT_EQ(ordered(summary_step),
              R"({"step_number":1,"description":"Open Mail","action_type":"launch","target":null,"parameters":["Mail"]})");

    // The vector is written as an array in its given order, with no sorting by path.
    std::vector<entity::permission::Permission> permissions{{"/usr/bin/b", "B", "", false},
                                                            {"/usr/bin/a", "A", "/i.png", true}};
    EXPECT_EQ(ordered_json(permissions).dump(),
              R"([{"app_path":"/usr/bin/b","app_name":"B","icon_path":"","allow":false},)"
              R"({"app_path":"/usr/bin/a","app_name":"A","icon_path":"/i.png","allow":true}])");

    // A Setting is written with the keys setting_key and setting_value.
    EXPECT_EQ(ordered(entity::setting::Setting{"api_choice", "proxy"}),
              R"({"setting_key":"api_choice","setting_value":"proxy"})");
}

}  // namespace
