// Strict argument decoding: the first failing key in table order decides the
// failure text; optional keys accept null or absence.

#include "commands/decode.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "commands/command_table.hpp"

namespace {

using commands::Payload;
using nlohmann::json;

// Checks the strict argument decoder against the command table. Each case looks up a command's
// definition through spec_named, feeds a payload to decode_args and compares the exact failure
// text, or the empty string on success. The parameterised suite pins the message for each kind of
// mismatch: missing keys, wrong types, out-of-range integers, tuples, nested records and duplicate
// keys. The plain tests cover byte payloads, commands with no keys, key order, null for optional
// keys and the full range of each integer kind. A failure always names the first bad key in the
// definition's table order, not in payload order.
const commands::CommandDefinition& spec_named(std::string_view name) {
    for (const auto& spec : commands::command_table())
        if (spec.name == name) return spec;
    // Throwing instead of returning some other definition makes a misspelt command name fail the
    // test rather than decode against the wrong keys.
    throw std::runtime_error("no command " + std::string(name));
}

// Folds the decode result into one string: empty on success, the error text otherwise, so either
// outcome can be checked with a single EXPECT_EQ.
std::string failure_of(std::string_view command, const Payload& payload) {
    auto args = commands::decode_args(spec_named(command), payload);
    return args ? std::string() : args.error();
}

// Unwraps the parse result directly, since every payload written in these tests is meant to be
// valid JSON.
Payload parsed(const std::string& text) { return Payload::parse(text).value(); }

// One row of the failure table: a label, the command to decode for, its payload as JSON text and
// the full expected error.
struct FailureCase {
    const char* what;
    const char* command;
    const char* payload;  // JSON text
    const char* failure;
};

// Lets gtest print a failing parameter by its label instead of dumping the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

class DecodeFailure : public testing::TestWithParam<FailureCase> {};

// The whole message must match character for character, including the key and command prefix.
TEST_P(DecodeFailure, AnswersTheExactText) {
    const auto& c = GetParam();
    EXPECT_EQ(failure_of(c.command, parsed(c.payload)), c.failure);
}

// The rows show that numbers are typed by how they are written: 5.0 and 5e0 both fail as floating
// point for an i64, the latter shown as 5.0. Integers outside the i32, i64 or u64 range fail as
// invalid values rather than invalid types. Null for a required key is a type failure, a
// non-object payload acts as one holding no keys, record fields at the top level do not count, and
// a key repeated in the payload or inside a record is rejected as a duplicate.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeFailure,
    testing::Values(
        FailureCase{"missing required key", "play_automation", "{}",
                    "invalid args `automationId` for command `play_automation`: command play_automation "
                    "missing required key automationId"},
        FailureCase{"null for a required key", "play_automation", R"({"automationId": null})",
                    "invalid args `automationId` for command `play_automation`: invalid type: null, "
                    "expected i64"},
        FailureCase{"integer sent as text", "play_automation", R"({"automationId": "5"})",
                    "invalid args `automationId` for command `play_automation`: invalid type: string "
                    "\"5\", expected i64"},
        FailureCase{"integer with a fraction", "play_automation", R"({"automationId": 5.5})",
                    "invalid args `automationId` for command `play_automation`: invalid type: floating "
                    "point `5.5`, expected i64"},
        FailureCase{"integer written 5.0", "play_automation", R"({"automationId": 5.0})",
                    "invalid args `automationId` for command `play_automation`: invalid type: floating "
                    "point `5.0`, expected i64"},
        FailureCase{"integer written 5e0", "play_automation", R"({"automationId": 5e0})",
                    "invalid args `automationId` for command `play_automation`: invalid type: floating "
                    "point `5.0`, expected i64"},
        FailureCase{"int64 above its range", "get_automation_by_id",
                    R"({"automationId": 9223372036854775808})",
                    "invalid args `automationId` for command `get_automation_by_id`: invalid value: "
                    "integer `9223372036854775808`, expected i64"},
        FailureCase{"int32 above its range", "create_schedule",
                    R"({"automationId": 1, "recurrenceType": "daily", "executionHour": 2147483648,
                        "timezone": "UTC"})",
                    "invalid args `executionHour` for command `create_schedule`: invalid value: integer "
                    "`2147483648`, expected i32"},
        FailureCase{"int32 below its range", "get_usage_history", R"({"limit": -2147483649})",
                    "invalid args `limit` for command `get_usage_history`: invalid value: integer "
                    "`-2147483649`, expected i32"},
        FailureCase{"negative uint64", "get_activity_history", R"({"offset": -1, "limit": 10})",
                    "invalid args `offset` for command `get_activity_history`: invalid value: integer "
                    "`-1`, expected u64"},
        FailureCase{"list of int32 with a text", "create_schedule",
                    R"({"automationId": 1, "recurrenceType": "weekly", "recurrenceDays": [1, "2"],
                        "executionHour": 9, "timezone": "UTC"})",
                    "invalid args `recurrenceDays` for command `create_schedule`: invalid type: string "
                    "\"2\", expected i32"},
        FailureCase{"a pair of three texts", "save_intake_answers",
                    R"({"qaPairs": [["q", "a"], ["q", "a", "x"]]})",
                    "invalid args `qaPairs` for command `save_intake_answers`: invalid length 3, expected "
                    "a tuple of size 2"},
        FailureCase{"a pair holding a number", "save_intake_answers", R"({"qaPairs": [["q", 1]]})",
                    "invalid args `qaPairs` for command `save_intake_answers`: invalid type: integer `1`, "
                    "expected a string"},
        FailureCase{"flag sent as text", "toggle_skill_active", R"({"skillId": 1, "isActive": "true"})",
                    "invalid args `isActive` for command `toggle_skill_active`: invalid type: string "
                    "\"true\", expected a boolean"},
        FailureCase{"wrong optional value", "play_automation", R"({"automationId": 1, "agentMode": 1})",
                    "invalid args `agentMode` for command `play_automation`: invalid type: integer `1`, "
                    "expected a boolean"},
        FailureCase{"first failing key in table order", "start_recording_automation", R"({"name": 3})",
                    "invalid args `objective` for command `start_recording_automation`: command "
                    "start_recording_automation missing required key objective"},
        FailureCase{"non-object payload holds no keys", "play_automation", "[5]",
                    "invalid args `automationId` for command `play_automation`: command play_automation "
                    "missing required key automationId"},
        FailureCase{"record fields at the top level", "update_automation_script",
                    R"({"automationId": 1, "id": 1, "name": "n", "objective": "o", "steps": [],
                        "created_at": "c", "updated_at": "u"})",
                    "invalid args `script` for command `update_automation_script`: command "
                    "update_automation_script missing required key script"},
        FailureCase{"script lacking created_at", "update_automation_script",
                    R"({"automationId": 1, "script": {"id": 1, "name": "n", "objective": "o", "steps": [],
                        "updated_at": "u"}})",
                    "invalid args `script` for command `update_automation_script`: missing field "
                    "`created_at`"},
        FailureCase{"script step lacking its action", "update_automation_script",
                    R"({"automationId": 1, "script": {"id": 1, "name": "n", "objective": "o",
                        "steps": [{"id": 1, "target": "", "description": ""}], "created_at": "c",
                        "updated_at": "u"}})",
                    "invalid args `script` for command `update_automation_script`: missing field "
                    "`action`"},
        FailureCase{"settings given as a list", "update_settings", R"({"settings": []})",
                    "invalid args `settings` for command `update_settings`: invalid type: sequence, "
                    "expected struct Settings"},
        FailureCase{"settings lacking a required field", "update_settings",
                    R"({"settings": {"is_dev_mode": true}})",
                    "invalid args `settings` for command `update_settings`: missing field `interval`"},
        FailureCase{"argument given twice", "play_automation", R"({"automationId": 1, "automationId": 2})",
                    "invalid args `automationId` for command `play_automation`: duplicate field `automationId`"},
        FailureCase{"settings field given twice", "update_settings",
                    R"({"settings": {"interval": "5", "interval": "6"}})",
                    "invalid args `settings` for command `update_settings`: duplicate field `interval`"}));

// A bytes payload, raw or wrapped as JSON binary, holds no keys. The first key of each command
// therefore fails with the bytes-payload message rather than the missing-key one.
TEST(Decode, BytePayloadFailsEveryKey) {
    for (const auto& payload :
         {Payload::from_bytes({1, 2, 3}), Payload::from_json(json::binary({1, 2, 3}))}) {
        EXPECT_EQ(failure_of("refresh_activity_log", payload),
                  "invalid args `action` for command `refresh_activity_log`: command refresh_activity_log "
                  "expected a value for key action but the IPC call used a bytes payload");
        EXPECT_EQ(failure_of("set_terminal_default_cwd", payload),
                  "invalid args `cwd` for command `set_terminal_default_cwd`: command "
                  "set_terminal_default_cwd expected a value for key cwd but the IPC call used a bytes "
                  "payload");
    }
}

// A command whose definition lists no keys decodes successfully whatever the payload is, even an
// array, a string or bytes.
TEST(Decode, CommandsWithoutKeysIgnoreThePayload) {
    for (const auto& payload : {parsed("[1, 2]"), parsed("\"text\""), Payload::from_bytes({0})})
        EXPECT_EQ(failure_of("stop_automation", payload), "");
}

// Keys are found by name, so payload order does not matter. The result holds only keys the
// definition lists, which drops unknown keys such as appHandle and extra. A key that is not given,
// such as executionMinute, stays absent rather than being filled in.
TEST(Decode, KeysInAnyOrderAndUnknownKeysIgnored) {
    auto args = commands::decode_args(
        spec_named("create_schedule"),
        parsed(R"({"timezone": "Europe/Paris", "appHandle": 7, "executionHour": 9, "extra": [1],
                   "recurrenceType": "weekly", "automationId": 12, "recurrenceDays": [1, 3]})"));
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(args->at("automationId"), 12);
    EXPECT_EQ(args->at("recurrenceDays"), json({1, 3}));
    EXPECT_EQ(args->count("appHandle"), 0u);
    EXPECT_EQ(args->count("extra"), 0u);
    EXPECT_EQ(args->count("executionMinute"), 0u);
}

// For optional keys, null is treated the same as absence and the key is left out of the result,
// while an empty list is a real value and is kept.
TEST(Decode, NullAndAbsenceBothMeanNotGivenForOptionalKeys) {
    auto with_null = commands::decode_args(spec_named("create_schedule"),
                                           parsed(R"({"automationId": 1, "recurrenceType": "daily",
                                                  "recurrenceDays": null, "executionHour": 9,
                                                  "timezone": "UTC", "persistentRunId": null})"));
    ASSERT_TRUE(with_null) << with_null.error();
    EXPECT_EQ(with_null->count("recurrenceDays"), 0u);
    EXPECT_EQ(with_null->count("persistentRunId"), 0u);

    auto with_empty = commands::decode_args(
        spec_named("create_schedule"),
        parsed(R"({"automationId": 1, "recurrenceType": "daily", "recurrenceDays": [], "executionHour": 9,
                   "timezone": "UTC"})"));
    ASSERT_TRUE(with_empty);
    EXPECT_EQ(with_empty->at("recurrenceDays"), json::array());

    // Only the two given keys come back, so the result holds exactly what was supplied.
    auto partial = commands::decode_args(spec_named("update_schedule"),
                                         parsed(R"({"scheduleId": 4, "isActive": false})"));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->size(), 2u);
}

// Argument keys are camelCase. The snake_case spellings decode without error but are dropped as
// unknown, not mapped onto apiKey or apiChoice.
TEST(Decode, SnakeCaseSpellingsAreNotTheArgumentKeys) {
    auto args = commands::decode_args(
        spec_named("generate_synthetic_automation"),
        parsed(R"({"prompt": "p", "name": "n", "api_key": "k", "api_choice": "openai"})"));
    ASSERT_TRUE(args);
    EXPECT_EQ(args->count("apiKey"), 0u);
    EXPECT_EQ(args->count("apiChoice"), 0u);
}

// The boundaries themselves decode: the minimum and maximum of i64 and i32, and the u64 maximum.
// The failure table shows that the value one past each end is rejected.
TEST(Decode, IntegerKindsAcceptTheirWholeRange) {
    struct Case {
        const char* command;
        const char* payload;
    } cases[] = {
        {"get_automation_by_id", R"({"automationId": -9223372036854775808})"},
        {"get_automation_by_id", R"({"automationId": 9223372036854775807})"},
        {"get_activity_history", R"({"offset": 18446744073709551615, "limit": 0})"},
        {"get_usage_history", R"({"limit": -2147483648})"},
        {"get_usage_history", R"({"limit": 2147483647})"},
    };
    // Streaming the payload after the check shows which boundary failed.
    for (const auto& c : cases) EXPECT_EQ(failure_of(c.command, parsed(c.payload)), "") << c.payload;
}

}  // namespace
