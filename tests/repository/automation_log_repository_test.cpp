// Processing a recording's action lines into automation log entries, and the
// summary and replay script read from them.

#include "repository/automation_log_repository/automation_log_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "repository/activity_log_repository.hpp"
#include "repository/automation_log_repository/action_line.hpp"
#include "repository/automation_repository.hpp"
#include "support/test_database.hpp"

namespace {

namespace logs = repository::automation_log_repository;
using entity::activity_item::ActivityItem;

// The value itself contains quotes, and the description and title sit inside doubled quotes; the
// parse must still yield say "hi" and Subject.
constexpr const char* kTypedLine =
    R"(📝 Action: AXValueChanged on "AXTextField" Value: "say "hi"" Description: ""Subject"" Title: ""T"" (Window: New Message, App: Mail))";

TEST(ActionLine, RecorderAndKeyboardLinesAreRead) {
    struct Case {
        const char* line;
        const char* action_type;
        std::optional<std::string> role, value, description;
        int score;
    };
    // Roles lose their "AX" prefix and AXFocusedUIElementChanged becomes FocusChanged. Scores
    // traced: ValueChanged on a TextField 8, on a Button 7, on a Slider 4. FocusChanged scores 5
    // with a description and 3 without. Keyboard lines score 7, a mouseDown 9 and anything
    // unrecognised 4. An empty description falls back to the title.
    const Case cases[] = {
        {kTypedLine, "ValueChanged", "TextField", R"(say "hi")", "Subject", 8},
        {R"(📝 Action: AXFocusedUIElementChanged on "AXButton"  Description: """" Title: ""Send"" (Window: W, App: A))",
         "FocusChanged", "Button", std::nullopt, "Send", 5},
        {R"(📝 Action: AXFocusedUIElementChanged on "AXTextArea"  (Window: W, App: A))", "FocusChanged", "TextArea",
         std::nullopt, std::nullopt, 3},
        {R"(📝 Action: AXValueChanged on "AXButton" Value: "On" (Window: W, App: A))", "ValueChanged", "Button", "On",
         std::nullopt, 7},
        {R"(📝 Action: AXValueChanged on "AXSlider" Value: "x" (Window: W, App: A))", "ValueChanged", "Slider", "x",
         std::nullopt, 4},
        // The window title's "on " and "Value:" do not make a role or a value.
        {"⌨️ Keyboard Shortcut: Ctrl+S (Save) (Window: Notes on Value: \"x\", App: Editor)", "KeyPress",
         std::nullopt, "Ctrl+S (Save)", std::nullopt, 7},
        {"⌨️ Keyboard Shortcut: Enter (Window: W, App: A)", "KeyPress", std::nullopt, "Enter", std::nullopt, 7},
        {R"(mouseDown on Link Role: "AXLink" Description: "Docs")", "Click", "Link", std::nullopt, "Docs", 9},
        {"keyDown somewhere", "KeyPress", std::nullopt, std::nullopt, std::nullopt, 7},
        {"something else", "Other", std::nullopt, std::nullopt, std::nullopt, 4},
    };
    for (const Case& c : cases) {
        const auto parsed = logs::parse_action_line(c.line);
        EXPECT_EQ(parsed.action_type, c.action_type) << c.line;
        EXPECT_EQ(parsed.role, c.role) << c.line;
        EXPECT_EQ(parsed.value, c.value) << c.line;
        EXPECT_EQ(parsed.description, c.description) << c.line;
        EXPECT_EQ(parsed.importance_score, c.score) << c.line;
    }
    // extract_between returns the text after the marker up to the terminator, and nullopt when no
    // terminator follows that text.
    EXPECT_EQ(logs::extract_between("a on b c", "on ", ' '), "b");
    EXPECT_EQ(logs::extract_between("a on b", "on ", ' '), std::nullopt);
    // repeat_key joins the action type, role, value, description and window title with '|'; two
    // lines with equal keys count as a repeat.
    EXPECT_EQ(logs::repeat_key(logs::parse_action_line(kTypedLine), "New Message"),
              R"(ValueChanged|TextField|say "hi"|Subject|New Message)");
}

class AutomationLogs : public ::testing::Test {
protected:
    // The first automation saved in a fresh database gets id 1, which the summary test's expected
    // JSON relies on.
    std::int64_t automation(const char* name = "Send report") {
        return repository::automation_repository::save_automation(db(), name, "Mail the report", "", "").value();
    }
    // Each row is saved as one activity item linked to the automation, defaulting to the New
    // Message window of Mail.
    void row(std::int64_t id, std::string timestamp, std::string actions, std::string window = "New Message",
             std::string app = "Mail") {
        ActivityItem item{.timestamp = std::move(timestamp),
                          .window_title = std::move(window),
                          .window_app_name = std::move(app),
                          .detected_actions = std::move(actions),
                          .automation_id = id};
        ASSERT_EQ(repository::activity_log_repository::save_activity_item(db(), item).value(), 1);
    }
    SQLite::Database& db() { return store.db(); }

    test_support::TestDatabase store;
};

constexpr const char* kFocusTo =
    R"(📝 Action: AXFocusedUIElementChanged on "AXTextField"  Description: ""To"" (Window: New Message, App: Mail))";

TEST_F(AutomationLogs, RepeatsAreDroppedExceptClicksAndTypingAndSequenceNumbersHaveNoGaps) {
    const auto id = automation();
    const std::string typed = std::string(kTypedLine) + "\n";
    // Traced to 6 entries. The repeated focus line is dropped, and blank or whitespace-only lines
    // are skipped. The "/" and empty rows add nothing. The repeated typing lines and clicks are
    // both kept. The same focus line in another window has a different repeat key and is kept.
    row(id, "2026-05-06T10:00:00+00:00", std::string(kFocusTo) + "\r\n" + kFocusTo + "\n\n  \n");
    row(id, "2026-05-06T10:00:01+00:00", "/");
    row(id, "2026-05-06T10:00:02+00:00", "");
    row(id, "2026-05-06T10:00:03+00:00", typed + typed + "click here\nclick here\n");
    row(id, "2026-05-06T10:00:04+00:00", std::string(kFocusTo) + "\n", "Other window");

    ASSERT_EQ(logs::process_activity_logs_for_automation(db(), id).value(), 6);
    const auto entries = logs::get_automation_logs(db(), id).value();
    std::vector<std::string> kinds;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Sequence numbers run 0 to 5 with no gaps where lines were dropped.
        EXPECT_EQ(entries[i].sequence_number, static_cast<int>(i));
        kinds.push_back(entries[i].action_type);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"FocusChanged", "ValueChanged", "ValueChanged", "Click", "Click",
                                               "FocusChanged"}));
    // The first line ended in CRLF, yet the stored raw event has no trailing carriage return.
    EXPECT_EQ(entries[0].raw_event_data, kFocusTo);
    EXPECT_EQ(entries[5].window_title, "Other window");

    // A second call leaves the entries as they are, new activity or not.
    row(id, "2026-05-06T10:00:05+00:00", "click again\n");
    // Once entries exist, processing returns their count and adds nothing from the new row.
    EXPECT_EQ(logs::process_activity_logs_for_automation(db(), id).value(), 6);
    EXPECT_EQ(logs::get_automation_logs(db(), id).value().size(), 6u);
}

TEST_F(AutomationLogs, AnAutomationWithoutActivityIsProcessedAgainLater) {
    const auto id = automation();
    // Finding no activity does not mark the automation as processed, so the row added afterwards
    // is picked up by the next call.
    EXPECT_EQ(logs::process_activity_logs_for_automation(db(), id).value(), 0);
    row(id, "2026-05-06T10:00:00+00:00", std::string(kFocusTo) + "\n");
    EXPECT_EQ(logs::process_activity_logs_for_automation(db(), id).value(), 1);
}

TEST_F(AutomationLogs, SummaryAndScriptOfARecording) {
    const auto id = automation();
    // Traced into the summary: the focus line gives no step of its own, and the first app gives
    // "Switch to Mail". Space gives no step, though the script keeps it. The change to the Sent
    // window gives a Navigate step followed by a Click on "element". Settings gives a switch and a
    // SetValue. 10:00:00 to 10:01:05 makes duration_seconds 65, across 2 apps.
    row(id, "2026-05-06T10:00:00+00:00", std::string(kFocusTo) + "\n");
    row(id, "2026-05-06T10:00:01+00:00",
        R"(📝 Action: AXValueChanged on "AXTextField" Value: "abc" Description: ""To"" (Window: New Message, App: Mail))"
        "\n");
    row(id, "2026-05-06T10:00:02+00:00", "⌨️ Keyboard Shortcut: Enter (Window: New Message, App: Mail)");
    row(id, "2026-05-06T10:00:03+00:00", "⌨️ Keyboard Shortcut: Space (Window: New Message, App: Mail)");
    row(id, "2026-05-06T10:00:04+00:00", "click\n", "Sent");
    row(id, "2026-05-06T10:01:05+00:00",
        R"(📝 Action: AXValueChanged on "AXSlider" Value: "7" (Window: Prefs, App: Settings))"
        "\n",
        "Prefs", "Settings");

    // Never processed: the summary processes it first.
    const auto summary = logs::generate_automation_summary(db(), id).value();
    // The summary converts to ordered_json, and created_at is blanked because it depends on when
    // the summary was made.
    nlohmann::ordered_json j = summary;
    const auto expected = nlohmann::ordered_json::parse(R"({
      "automation_id": 1, "name": "Send report", "objective": "Mail the report", "steps": [
        {"step_number": 1, "description": "Switch to Mail", "action_type": "SwitchApplication", "target": "Mail", "parameters": null},
        {"step_number": 2, "description": "Type \"abc\" in To", "action_type": "Type", "target": "To", "parameters": {"text": "abc"}},
        {"step_number": 3, "description": "Press Enter key", "action_type": "KeyPress", "target": null, "parameters": {"key": "Enter"}},
        {"step_number": 4, "description": "Navigate to Sent in Mail", "action_type": "Navigate", "target": "Sent", "parameters": null},
        {"step_number": 5, "description": "Click on element", "action_type": "Click", "target": "element", "parameters": null},
        {"step_number": 6, "description": "Switch to Settings", "action_type": "SwitchApplication", "target": "Settings", "parameters": null},
        {"step_number": 7, "description": "Set Slider to 7", "action_type": "SetValue", "target": "Slider", "parameters": {"value": "7"}}],
      "duration_seconds": 65, "app_count": 2, "created_at": ""})");
    j["created_at"] = "";
    EXPECT_EQ(j.dump(2), expected.dump(2));

    // In the script, a focus change becomes only a comment and typing into a focused field becomes
    // type_text on its description. A click with no role is written as "unknown". Each app or
    // window change opens a new block.
    EXPECT_EQ(logs::generate_llm_script(db(), id).value(),
              "# Automation: Send report\n# Objective: Mail the report\n# Generated Script for LLM Execution\n\n"
              "\n## Open application: Mail\n# Window: New Message\n"
              "# Action: FocusChanged on TextField\n"
              "type_text(\"To\", \"abc\") # TextField\n"
              "press_key(\"Enter\") # Action: KeyPress\n"
              "press_key(\"Space\") # Action: KeyPress\n"
              "\n# Navigate to window: Sent\n"
              "click(\"unknown\") # Role: unknown\n"
              "\n## Open application: Settings\n# Window: Prefs\n"
              "set_value(\"Slider\", \"7\") # Slider\n");
}

TEST_F(AutomationLogs, SummaryAndScriptFailures) {
    // A missing automation and one without any activity give the same no-rows error.
    EXPECT_EQ(logs::generate_automation_summary(db(), 99).error(), "Query returned no rows");
    const auto empty = automation();
    EXPECT_EQ(logs::generate_automation_summary(db(), empty).error(), "Query returned no rows");
    const auto unprocessed = automation();
    row(unprocessed, "yesterday", "click\n");
    // The script finds no automation log entries for this automation, so it fails the same way.
    EXPECT_EQ(logs::generate_llm_script(db(), unprocessed).error(), "Query returned no rows");
    // A log entry inserted directly with an unparseable timestamp makes the summary fail on
    // reading it.
    db().exec("INSERT INTO automation_logs (automation_id, timestamp, action_type, window_title, window_app_name, "
              "sequence_number) VALUES (" +
              std::to_string(unprocessed) + ", 'not a time', 'Click', 'w', 'a', 0)");
    EXPECT_EQ(logs::generate_automation_summary(db(), unprocessed).error(), "Invalid timestamp format");
}

}  // namespace
