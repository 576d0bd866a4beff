// Recording a task by doing it, end to end on the simulated desktop: the user's
// actions become activity rows, stopping turns them into a generalized script,
// a description and intake questions, and the rule-based log, summary and
// replay script read the same rows.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/recording_commands.hpp"
#include "engine/activity_recording/activity_recording.hpp"
#include "platform/desktop/modifier_keys.hpp"
#include "support/accessibility_state_reset.hpp"
#include "support/guarded_reset.hpp"
#include "support/manual_clock.hpp"
#include "support/mock_claude.hpp"
#include "support/scoped_desktop.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "test_app.hpp"
#include "window_details_collector/macos/keyboard_monitor/keyboard_monitor.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/observation.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/recorder.hpp"

namespace {

namespace ax = window_details_collector::macos::macos_accessibility_engine;
namespace code = platform::desktop::key_code;
using nlohmann::json;
using namespace std::chrono_literals;

// The simulated desktop: one frontmost application, Editor, with pid 4501 and a window "Note". The
// window holds a text field with id "title" and a button with id "save"; do_the_task addresses
// both by these ids.
const char* const kEditor = R"({"front": "Editor", "applications": [
  {"name": "Editor", "pid": 4501, "windows": [{"role": "AXWindow", "title": "Note", "children": [
     {"id": "title", "role": "AXTextField", "description": "Title"},
     {"id": "save", "role": "AXButton", "title": "Save"}]}]}]})";

// The model's first answer: prose, then the script in a fenced json block. Its suggested questions
// include the number 7, which the intake wizard payload leaves out. Only the two strings arrive
// there.
constexpr const char* kScriptReply =
    "Here is the script:\n```json\n"
    R"({"name": "Save note", "automation_id": 1, "steps": [{"step_number": 1, "screen_context": "Note editor",)"
    R"( "raw_action": "TYPE:Title:USER_INPUT", "element_info": "AXTextField - Description: \"Title\"",)"
    R"( "app_name": "Editor", "action": "TYPE on Title: USER_INPUT"}],)"
    R"( "suggested_questions": ["What title should the note get?", 7, "Where should it be saved?"]})"
    "\n```";

// Reads an expected text from the commands suite's fixtures directory.
std::string golden(const std::string& name) {
    return test_support::read_file(test_support::suite_dir("commands") / "fixtures" / name);
}

class RecordingCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder state and the recording automation id are shared across tests. They are
        // reset on both setup and teardown, so one test's recording cannot leak into the next.
        test_support::reset_accessibility_state();
        test_support::reset(commands::recording_commands::RECORDING_AUTOMATION_ID());
        // The test's state outlives the handle (reset before it goes).
        engine::activity_recording::store_recorded_rows_in(
            std::shared_ptr<const configuration::state::ServiceAccess>(std::shared_ptr<void>(), &app.state));
        // A fixed clock at 10:00 under UTC makes the stored timestamps and the last-hour window
        // predictable.
        clock.get().set_now(std::chrono::sys_days(std::chrono::year(2026) / 5 / 6) + 10h);
        // Each emitted recording status and wizard-open payload is kept in order, for the checks
        // after a stop.
        app.events.listen("recording_status", [this](const json& payload) { statuses.push_back(payload); });
        app.events.listen("intake_wizard_open", [this](const json& payload) { wizards.push_back(payload); });
        app.choose_claude();
        // Observes the pid of the Editor application in kEditor, so the recorder sees that
        // window's accessibility events.
        ax::observe_by_pid("4501");
        // The keyboard monitor must run for Return and Control+S to become shortcut rows.
        ASSERT_TRUE(window_details_collector::macos::keyboard_monitor::start_keyboard_monitoring());
    }
    void TearDown() override {
        test_support::reset_accessibility_state();
        test_support::reset(commands::recording_commands::RECORDING_AUTOMATION_ID());
    }

    // Presses every key of the chord in order, then releases them in reverse. A modifier is
    // therefore held while the key after it goes down, and is released last.
    void press(std::initializer_list<std::uint16_t> chord) {
        for (auto key : chord) desktop->user_key(key, true);
        for (auto it = std::rbegin(chord); it != std::rend(chord); ++it) desktop->user_key(*it, false);
    }
    // Focus the title, type "abc", Return, Control+S, press the Save button.
    void do_the_task() {
        // Each action comes one second after the one before, so the rows get distinct, ordered
        // timestamps. The summary's duration at the end of the first test rests on this spacing.
        clock.get().advance(1s);
        ASSERT_TRUE(desktop->user_focus("title"));
        clock.get().advance(1s);
        desktop->user_type("abc");
        clock.get().advance(1s);
        press({code::return_key});
        clock.get().advance(1s);
        press({code::control, code::s});
        clock.get().advance(1s);
        ASSERT_TRUE(desktop->user_click("save"));
    }
    // Returns the first column of every row as text. A SQL NULL becomes the string "NULL", so it
    // differs from an empty string in comparisons.
    std::vector<std::string> column(const std::string& sql) {
        return app.state
            .db([&](SQLite::Database& db) {
                SQLite::Statement q(db, sql);
                std::vector<std::string> out;
                while (q.executeStep()) out.push_back(q.getColumn(0).isNull() ? "NULL" : q.getColumn(0).getString());
                return out;
            })
            .value();
    }

    test_support::ScopedTimeZone utc{"UTC"};
    // auto_advance is on, so the manual clock moves on by itself as well as on the explicit
    // advance calls.
    test_support::ScopedManualClock clock{{.auto_advance = true}};
    test_support::TempDir dir;
    commands_test::TestApp app{dir / "data"};
    test_support::MockClaude claude;
    // The desktop is built once from kEditor. value() takes the loaded desktop out of the load
    // result.
    test_support::ScopedDesktop desktop{[] {
        auto loaded = platform::desktop::SimulatedDesktop::from_json_text(kEditor);
        return std::move(loaded).value();
    }()};
    std::vector<json> statuses;
    std::vector<json> wizards;
};

TEST_F(RecordingCommands, ARecordingBecomesAScriptADescriptionAndIntakeQuestions) {
    // Two queued answers: the first serves the script request, the second the description request.
    claude.reply({kScriptReply, "1. Type the title\n2. Save the note\n"});
    auto started = app.call("start_recording_automation", R"({"name": "Save note", "objective": "Write a note and save it"})");
    ASSERT_TRUE(started.ok) << started.text;
    do_the_task();
    // A stop answers the id of the automation it processed, as JSON text.
    auto stopped = app.call("stop_recording_automation");
    ASSERT_TRUE(stopped.ok) << stopped.text;
    // The first automation gets id 1.
    EXPECT_EQ(stopped.text, "1");

    // Five rows in timestamp order: the title gaining focus, its value becoming "abc", Enter,
    // Ctrl+S with its "(Save)" label, and the click on Save. The click is recorded as the button
    // gaining focus.
    EXPECT_EQ(column("SELECT detected_actions FROM activity_logs WHERE automation_id = 1 ORDER BY timestamp"),
              (std::vector<std::string>{
                  "📝 Action: AXFocusedUIElementChanged on \"AXTextField\"  Description: \"\"Title\"\" (Window: Note, "
                  "App: Editor)\n",
                  "📝 Action: AXValueChanged on \"AXTextField\" Value: \"abc\" Description: \"\"Title\"\" (Window: "
                  "Note, App: Editor)\n",
                  "⌨️ Keyboard Shortcut: Enter (Window: Note, App: Editor)",
                  "⌨️ Keyboard Shortcut: Ctrl+S (Save) (Window: Note, App: Editor)",
                  "📝 Action: AXFocusedUIElementChanged on \"AXButton\"  Title: \"\"Save\"\" (Window: Note, App: "
                  "Editor)\n",
              }));
    // Three statuses: recording, then processing with a status line, then finished with a success
    // status. Each one carries the automation id.
    EXPECT_EQ(statuses, (std::vector<json>{
                            {{"isRecording", true}, {"isProcessing", false}, {"automationId", 1}},
                            {{"isRecording", false},
                             {"isProcessing", true},
                             {"automationId", 1},
                             {"status", "Processing automation events with AI..."}},
                            {{"isRecording", false},
                             {"isProcessing", false},
                             {"automationId", 1},
                             {"status", "Automation processed successfully"}},
                        }));
    // Exactly one wizard opens. It holds the dialog's name and objective and the string questions
    // only.
    ASSERT_EQ(wizards.size(), 1u);
    EXPECT_EQ(wizards[0], json::parse(R"({"automationId": 1, "name": "Save note", "objective": "Write a note and save it",
                                          "questions": ["What title should the note get?", "Where should it be saved?"]})"));
    // The stored script is compact JSON with its keys in sorted order. That differs from the
    // reply's key order, so it is re-serialized, not copied.
    EXPECT_EQ(column("SELECT generalized_script FROM automations"),
              (std::vector<std::string>{
                  R"({"automation_id":1,"name":"Save note","steps":[{"action":"TYPE on Title: USER_INPUT",)"
                  R"("app_name":"Editor","element_info":"AXTextField - Description: \"Title\"",)"
                  R"("raw_action":"TYPE:Title:USER_INPUT","screen_context":"Note editor","step_number":1}]})"}));
    // The trailing newline of the model's description is trimmed before storing.
    EXPECT_EQ(column("SELECT nl_description FROM automations"),
              (std::vector<std::string>{"1. Type the title\n2. Save the note"}));
    // Stopping switches the recorder off.
    EXPECT_FALSE(ax::is_recording_enabled());

    // The mock sees the script request first, checked against the digest fixture with a cap of
    // 8000 tokens. The description request comes second, with a cap of 1000, and its user message
    // contains the stored script.
    const auto asked = claude.asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].user, golden("recording_digest.txt"));
    EXPECT_EQ(asked[0].max_tokens, 8000);
    EXPECT_EQ(asked[1].max_tokens, 1000);
    EXPECT_NE(asked[1].user.find(column("SELECT generalized_script FROM automations").at(0)), std::string::npos);

    // The same rows, processed by rule.
    auto processed = app.call("process_automation_logs", R"({"automationId": 1})");
    ASSERT_TRUE(processed.ok) << processed.text;
    EXPECT_EQ(processed.text, "5");
    auto summary = app.call("get_automation_summary", R"({"automationId": 1})");
    ASSERT_TRUE(summary.ok) << summary.text;
    const json summary_value = json::parse(summary.text);
    std::vector<std::string> steps;
    // The summary yields three step descriptions from the five rows, and a duration of 4 seconds.
    for (const auto& step : summary_value["steps"]) steps.push_back(step["description"].get<std::string>());
    EXPECT_EQ(steps, (std::vector<std::string>{"Switch to Editor", "Type \"abc\" in Title", "Press Enter key"}));
    EXPECT_EQ(summary_value["duration_seconds"], 4);
    auto script = app.call("get_llm_script", R"({"automationId": 1})");
    ASSERT_TRUE(script.ok) << script.text;
    // The replay script comes back as a JSON string and must match its fixture.
    EXPECT_EQ(json::parse(script.text).get<std::string>(), golden("recording_llm_script.txt"));
    auto entries = app.call("get_automation_logs", R"({"automationId": 1})");
    ASSERT_TRUE(entries.ok) << entries.text;
    // The log listing returns all five rows.
    EXPECT_EQ(json::parse(entries.text).size(), 5u);
}

TEST_F(RecordingCommands, AFailedAnalysisLeavesAPlaceholderAndStillAnswersTheId) {
    // Every model request fails with status 500, so the analysis fails.
    claude.fail(500);
    // The quotes in the name must survive into the placeholder JSON, as checked below.
    ASSERT_TRUE(app.call("start_recording_automation", R"({"name": "My \"note\"", "objective": "Save it"})").ok);
    do_the_task();
    auto stopped = app.call("stop_recording_automation");
    ASSERT_TRUE(stopped.ok) << stopped.text;
    EXPECT_EQ(stopped.text, "1");

    // A failed analysis still stores a script. It is a placeholder with the dialog's name, the id,
    // and one "Started automation recording" step whose raw_action is null.
    const auto placeholder = json::parse(column("SELECT generalized_script FROM automations").at(0));
    EXPECT_EQ(placeholder["name"], "My \"note\"");
    EXPECT_EQ(placeholder["automation_id"], 1);
    EXPECT_EQ(placeholder["steps"][0]["action"], "Started automation recording");
    EXPECT_TRUE(placeholder["steps"][0]["raw_action"].is_null());
    // The description gets a fixed error text.
    EXPECT_EQ(column("SELECT nl_description FROM automations"),
              (std::vector<std::string>{"Error processing automation"}));
    ASSERT_EQ(statuses.size(), 3u);
    // The closing status carries the failure, prefixed with "LLM processing failed: ".
    EXPECT_EQ(statuses[2]["status"], "Automation processed with errors");
    EXPECT_TRUE(statuses[2]["error"].get<std::string>().starts_with("LLM processing failed: ")) << statuses[2];
    // A failed analysis opens no intake wizard.
    EXPECT_TRUE(wizards.empty());
}

// The page's progress overlay waits for a closing status; a store that refuses
// the result must still send one, or the overlay never goes away.
TEST_F(RecordingCommands, AStoreFailureAfterProcessingStartedStillEndsTheProcessing) {
    struct Case {
        const char* name;
        bool analysed;
    };
    // Runs once with a successful analysis and once with a failed one, because both paths end by
    // writing the description.
    for (const Case& c : {Case{"analysed", true}, Case{"analysis failed", false}}) {
        SCOPED_TRACE(c.name);
        statuses.clear();
        if (c.analysed)
            claude.reply({kScriptReply, "1. Type the title\n2. Save the note\n"});
        else
            claude.fail(500);
        ASSERT_TRUE(app.call("start_recording_automation", R"({"name": "Save note", "objective": "x"})").ok);
        // The trigger aborts any update of nl_description with "disk is full". That makes the
        // final store fail after processing has already been announced.
        app.exec("CREATE TRIGGER refuse_description BEFORE UPDATE OF nl_description ON automations "
                 "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
        do_the_task();
        auto stopped = app.call("stop_recording_automation");
        // The stop fails with the trigger's text, yet the third status still closes processing. It
        // carries that same text as its error.
        EXPECT_FALSE(stopped.ok);
        EXPECT_NE(stopped.text.find("disk is full"), std::string::npos) << stopped.text;
        ASSERT_EQ(statuses.size(), 3u);
        EXPECT_EQ(statuses[1]["isProcessing"], true);
        EXPECT_EQ(statuses[2]["isProcessing"], false);
        EXPECT_EQ(statuses[2]["status"], "Automation processed with errors");
        EXPECT_EQ(statuses[2]["error"], stopped.text);
        // The trigger is dropped so the next case starts without it.
        app.exec("DROP TRIGGER refuse_description");
    }
}

// stop_recording switches the recorder off on its own. A newer hand-made automation (id 2) is then
// inserted.
TEST_F(RecordingCommands, AStopAfterTheRecorderWasSwitchedOffAloneStillProcessesItsRecording) {
    claude.fail(500);
    ASSERT_TRUE(app.call("start_recording_automation", R"({"name": "Mine", "objective": "x"})").ok);
    do_the_task();
    ASSERT_TRUE(app.call("stop_recording").ok);
    app.exec("INSERT INTO automations (name, objective, raw_script, generalized_script, created_at, updated_at) "
             "VALUES ('Made by hand', 'y', '', '[{\"id\":1}]', '2026-05-06', '2026-05-06')");
    // The stop still processes the session's automation, id 1. It leaves row 2's script as it was,
    // and the five activity rows stay in place.
    auto stopped = app.call("stop_recording_automation");
    ASSERT_TRUE(stopped.ok) << stopped.text;
    EXPECT_EQ(stopped.text, "1");
    EXPECT_EQ(column("SELECT generalized_script FROM automations WHERE id = 2"),
              (std::vector<std::string>{"[{\"id\":1}]"}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM activity_logs WHERE automation_id = 1"), (std::vector<std::string>{"5"}));
}

TEST_F(RecordingCommands, AStopWithoutARecordingWritesNothing) {
    // With no automations at all, the stop fails on the lookup of the newest one.
    auto empty = app.call("stop_recording_automation");
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.text, "Failed to get most recent automation: Query returned no rows");
    app.exec("INSERT INTO automations (name, objective, raw_script, generalized_script, created_at, updated_at) "
             "VALUES ('Made by hand', 'y', '', '[{\"id\":1}]', '2026-05-06', '2026-05-06')");
    // The only automation already has a script, so the stop refuses it: nothing is written, no
    // status is sent and no model is asked.
    auto stopped = app.call("stop_recording_automation");
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.text, "No automation recording was started");
    EXPECT_EQ(column("SELECT generalized_script FROM automations"), (std::vector<std::string>{"[{\"id\":1}]"}));
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(claude.request_count(), 0u);
}

// Stopped before any action: the analysis fails without a model call, as any
// failed analysis does: the row the dialog made keeps its name and objective
// and gets the placeholder, the id is answered, and the closing status says why.
TEST_F(RecordingCommands, ARecordingWithoutAnyActionKeepsItsRowAndAnswersItsId) {
    // Started, then stopped two seconds later without any user action.
    ASSERT_TRUE(
        app.call("start_recording_automation", R"({"name": "Nothing", "objective": "Export the report"})")
            .ok);
    clock.get().advance(2s);
    auto stopped = app.call("stop_recording_automation");
    ASSERT_TRUE(stopped.ok) << stopped.text;
    // The answer parses to the id 1.
    EXPECT_EQ(json::parse(stopped.text), 1);
    // The row keeps its name and objective and gets the error description.
    EXPECT_EQ(column("SELECT name || '|' || objective || '|' || nl_description FROM automations"),
              (std::vector<std::string>{"Nothing|Export the report|Error processing automation"}));
    const auto placeholder = json::parse(column("SELECT generalized_script FROM automations").at(0));
    EXPECT_EQ(placeholder["automation_id"], 1);
    EXPECT_EQ(placeholder["steps"][0]["action"], "Started automation recording");
    // No activity means no model request; the failure names automation 1 in the closing status.
    EXPECT_EQ(claude.request_count(), 0u);
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[2], json::parse(R"({"isRecording": false, "isProcessing": false, "automationId": 1,
                                          "status": "Automation processed with errors",
                                          "error": "LLM processing failed: No activity logs found for automation 1"})"));
    EXPECT_TRUE(wizards.empty());
}

// A recording started before the program restarted has no session here: the
// newest automation is processed, as it has no script yet and the recorder
// wrote activity for it.
TEST_F(RecordingCommands, AStopAfterARestartProcessesTheNewestUnprocessedAutomation) {
    // Row 1 already has a script. Row 2 has an empty script and one activity row. The stop picks
    // row 2, answers "2" and leaves row 1's script intact.
    claude.fail(500);
    app.exec("INSERT INTO automations (name, objective, raw_script, generalized_script, created_at, updated_at) "
             "VALUES ('Made by hand', 'y', '', '[{\"id\":1}]', '2026-05-06', '2026-05-06'), "
             "('Recorded', 'x', '', '', '2026-05-06', '2026-05-06')");
    app.exec("INSERT INTO activity_logs (timestamp, detected_actions, automation_id) "
             "VALUES ('2026-05-06T10:00:00Z', 'Clicked Save', 2)");
    auto stopped = app.call("stop_recording_automation");
    ASSERT_TRUE(stopped.ok) << stopped.text;
    EXPECT_EQ(stopped.text, "2");
    EXPECT_EQ(column("SELECT generalized_script FROM automations WHERE id = 1"),
              (std::vector<std::string>{"[{\"id\":1}]"}));
}

// An automation made from a prompt has no script either, but nothing was
// recorded for it: a stray stop leaves it alone.
TEST_F(RecordingCommands, AStopAfterARestartLeavesTheNewestAutomationWithoutRecordedActivity) {
    // Row 1 has activity but is older. Row 2 is the newest and has no activity, so the stop
    // refuses. Row 1 is not picked in its place, and both rows keep an empty script and no
    // description.
    app.exec("INSERT INTO automations (name, objective, raw_script, generalized_script, created_at, updated_at) "
             "VALUES ('Recorded earlier', 'x', '', '', '2026-05-06', '2026-05-06'), "
             "('From a prompt', 'y', '', '', '2026-05-07', '2026-05-07')");
    app.exec("INSERT INTO activity_logs (timestamp, detected_actions, automation_id) "
             "VALUES ('2026-05-06T10:00:00Z', 'Clicked Save', 1)");
    auto stopped = app.call("stop_recording_automation");
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.text, "No automation recording was started");
    EXPECT_EQ(column("SELECT generalized_script || '|' || IFNULL(nl_description, '') FROM automations ORDER BY id"),
              (std::vector<std::string>{"|", "|"}));
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(claude.request_count(), 0u);
}

// Each case makes its own TestApp on a fresh data directory, so one case's successful start leaves
// no row or setting behind for the next.
TEST_F(RecordingCommands, AStartChecksTheChosenServicesCredentialAndWritesNothingWithout) {
    struct Case {
        const char* choice;
        const char* key;  // setting written, empty: none
        const char* value;
        const char* failure;  // empty: the start succeeds
    };
    // The gemini choice with a Gemini key still fails on the missing Claude key. Grok, proxy and
    // openai-codex fail with their own messages. OpenAI with a key of three spaces starts, so a
    // whitespace key counts as present.
    const Case cases[] = {
        {"gemini", "api_key_gemini", "g-key",
         "Claude API key is not configured. Please add your Claude API key in settings."},
        {"grok", "", "", "Grok API key is not configured. Please add your Grok API key in settings."},
        {"openai", "api_key_open_ai", "   ", ""},
        {"proxy", "", "", "User not authenticated. Please login first to use the proxy API."},
        {"openai-codex", "", "", "Not signed in to ChatGPT. Open Settings → ChatGPT (Subscription) and sign in."},
    };
    for (const Case& c : cases) {
        test_support::TempDir data;
        commands_test::TestApp fresh{data / "data"};
        fresh.set("api_choice", c.choice);
        if (*c.key) fresh.set(c.key, c.value);
        auto started = fresh.call("start_recording_automation", R"({"name": "n", "objective": "o"})");
        // ok must be true exactly when no failure text is expected.
        EXPECT_EQ(started.ok, *c.failure == '\0') << c.choice << ": " << started.text;
        if (*c.failure) {
            EXPECT_EQ(started.text, c.failure) << c.choice;
            // A refused start leaves the recorder off.
            EXPECT_FALSE(ax::is_recording_enabled()) << c.choice;
        }
        // A successful start switches the recorder on, so it is switched off before the next case.
        ax::set_recording_enabled(false);
    }
}

TEST_F(RecordingCommands, AScreenReaderEventIsStoredWithTheAutomationCreatedInTheLastHour) {
    // 'old' was created at 08:30 UTC, 1.5 hours before the clock's 10:00. 'recent' was created at
    // 11:30+02:00, which is 09:30 UTC and within the hour. The event is therefore stored with
    // automation_id 2.
    app.exec("INSERT INTO automations (name, objective, raw_script, generalized_script, created_at, updated_at) "
             "VALUES ('old', '', '', '', '2026-05-06T08:30:00+00:00', ''), "
             "('recent', '', '', '', '2026-05-06T11:30:00+02:00', '')");
    // app_name is a number, not a string, and the stored window app name becomes "Unknown". A
    // keyPress event stores a keypress count of 1.
    auto stored = app.call("murvik_add_event", R"({"recordingId": "r", "eventIndex": 3,
        "event": {"action_type": "keyPress", "app_name": 5, "value": "x", "element": {"name": "Box", "value": "v"}}})");
    ASSERT_TRUE(stored.ok) << stored.text;
    // The stored columns are the composed action text, "keyPress - Box" as the full activity text,
    // the "Unknown" app name, the count, the element as compact JSON, and the automation id.
    EXPECT_EQ(column("SELECT detected_actions || '|' || full_activity_text || '|' || window_app_name || '|' || "
                     "keypress_count || '|' || element_tree_dump || '|' || automation_id FROM activity_logs"),
              (std::vector<std::string>{
                  R"(Action: keyPress | Element: Box () | Value: v | Input: x|keyPress - Box|Unknown|1|{"name":"Box","value":"v"}|2)"}));
    // On this platform the sync command only answers a fixed JSON string.
    EXPECT_EQ(app.call("sync_murvik_configuration").text, "\"Configuration sync not needed on this platform\"");
}

}  // namespace
