// The Office arms of a step: cell entry, spreadsheet and word-processor
// commands, with a recorded script layer and with the one this system has.
#include "engine/automation_agent_engine/office_actions.hpp"

#include <gtest/gtest.h>

#include "core/log.hpp"
#include "engine/automation_agent_engine/execute_action.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "support/log_capture.hpp"
#include "support/run_state_reset.hpp"
#include "support/scoped_script_runner.hpp"
#include "support/script_recorder.hpp"
#include "support/test_run.hpp"

namespace {

using namespace engine::automation_agent_engine;
using engine::types::ActionType;
using engine::types::AgentAction;
using Parameters = std::map<std::string, std::string>;

// Notes kept for the test instead of the run's memory and log.
struct Notes {
    // Receives each note passed to `append_to_working_memory`.
    std::vector<std::string> memory;
    // Receives each line passed to `write_run_log`.
    std::vector<std::string> run_log;
    // The lambdas capture `this`, so a `Notes` must outlive the `ActionNotes` it returns.
    // `save_to_run_memory` is left empty because no test here reads it.
    ActionNotes notes() {
        return {.append_to_working_memory = [this](std::string_view note) { memory.emplace_back(note); },
                .save_to_run_memory = {},
                .write_run_log = [this](std::string_view line) { run_log.emplace_back(line); }};
    }
};

// With no script runner installed, every Office script fails with the platform message. The cases
// marked as checks show that parameter validation errors come first, before any script would run.
TEST(OfficeActions, OnThisSystemEveryScriptIsRefused) {
    test_support::reset_run_state();
    test_support::TestRun run;
    // Each action is paired with the exact error text that `execute_action` must return for it.
    const std::pair<AgentAction, std::string> cases[] = {
        {{ActionType::ExcelType, {}, {}, Parameters{{"cell_data", "A1:5"}}},
         "Failed to enter Excel data: AppleScript is not available on this platform"},
        {{ActionType::ExcelCommand,
          {},
          {},
          Parameters{{"command", "EXCEL_SET_CELL"}, {"cell", "A1"}, {"value", "5"}}},
         "Excel command failed: AppleScript is not available on this platform"},
        {{ActionType::ExcelCommand,
          {},
          {},
          Parameters{{"command", "EXCEL_NEW_WORKBOOK"},
                     {"raw_input", "EXCEL_NEW_WORKBOOK:|||EXCEL_GET_SHEET_INFO"}}},
         "All 2 operations failed: Part 1: Excel command failed: AppleScript is not available on this "
         "platform; "
         "Part 2: Excel command failed: AppleScript is not available on this platform"},
        {{ActionType::WordCommand, {}, {}, Parameters{{"command", "WORD_GET_TEXT"}}},
         "Word command failed: AppleScript is not available on this platform"},
        // Checks come first.
        {{ActionType::ExcelCommand, {}, {}, Parameters{{"command", "EXCEL_BOLD"}}}, "Missing range"},
        {{ActionType::ExcelCommand, {}, {}, Parameters{{"command", "EXCEL_BOLD"}, {"range", "A1\""}}},
         "EXCEL_BOLD: 'A1\"' is not a cell or range reference (e.g. A1, B2:D9, A:C, 1:3)"},
        {{ActionType::ExcelType, {}, {}, Parameters{{"cell_data", "A1"}}}, "No cell data to enter"},
        {{ActionType::WordCommand, {}, {}, Parameters{{"command", "WORD_SET_FONT_SIZE"}, {"size", "big"}}},
         "WORD_SET_FONT_SIZE: 'big' is not a number (e.g. 12 or 10.5)"},
        {{ActionType::ExcelType, {}, {}, Parameters{}}, "Cell data is required for ExcelType action"},
        {{ActionType::ExcelType}, "Parameters are required for ExcelType action"},
        {{ActionType::ExcelCommand}, "Parameters required for ExcelCommand action"},
        {{ActionType::WordCommand}, "Parameters required for WordCommand action"},
        {{ActionType::ExcelCommand, {}, {}, Parameters{}}, "Missing command parameter"},
        {{ActionType::PowerPointCommand, {}, {}, Parameters{{"command", "PPT_NEW"}}},
         "PowerPoint commands are only available on Windows"},
    };
    // `ASSERT_FALSE` streams the expected error, so an action that wrongly succeeds still shows
    // which case it was.
    for (const auto& [action, error] : cases) {
        const auto outcome = execute_action(run.context, action);
        // The assert stops the loop before `error()` would be read from a success.
        ASSERT_FALSE(outcome.has_value()) << error;
        EXPECT_EQ(outcome.error(), error);
    }
    // No failed action may have written anything to the working memory.
    std::lock_guard lock(MEMORY_STORE().mutex);
    EXPECT_EQ(MEMORY_STORE().value, "");
}

// Swaps in a script recorder for the fixture's lifetime and captures the engine logger's lines.
// Members are destroyed in reverse order, so `installed` goes before `scripts`.
class RecordedOfficeActions : public ::testing::Test {
protected:
    test_support::ScriptRecorder scripts;
    test_support::ScopedScriptRunner installed{&scripts};
    test_support::TestRun run;
    test_support::LogCapture log{core::logger_for("Vestrel::engine::automation_agent_engine")};
};

TEST_F(RecordedOfficeActions, WordDataGoesToTheWorkingMemory) {
    // The recorder returns this text as the reply to the next script call.
    scripts.reply = std::string("Dear Ann,\nthanks.");
    Notes notes;
    const AgentAction get_text{ActionType::WordCommand, {}, {}, Parameters{{"command", "WORD_GET_TEXT"}}};
    // Called directly with the `Notes` sinks, so what lands in memory and the log can be read back
    // without touching the run state.
    EXPECT_EQ(word_command_action(run.context, get_text, notes.notes()),
              core::Result<std::string>("Dear Ann,\nthanks."));
    // A read command's output reaches the working memory with the "Word data: " prefix.
    EXPECT_EQ(notes.memory, std::vector<std::string>{"Word data: Dear Ann,\nthanks."});
    EXPECT_EQ(notes.run_log, (std::vector<std::string>{"Executing Word command: WORD_GET_TEXT",
                                                       "Word command result: Dear Ann,\nthanks."}));
    EXPECT_TRUE(log.contains("info Stored Word data in memory"));

    // Resets both vectors in place; the `Notes` object keeps its address, so the `this` captured
    // by later `notes()` calls stays valid.
    notes = {};
    const AgentAction bold{ActionType::WordCommand, {}, {}, Parameters{{"command", "WORD_BOLD"}}};
    ASSERT_TRUE(word_command_action(run.context, bold, notes.notes()).has_value());
    EXPECT_TRUE(notes.memory.empty()) << "only read commands are stored";

    // Without "command" nothing runs, nothing is stored, and the log says UNKNOWN.
    const AgentAction unnamed{ActionType::WordCommand, {}, {}, Parameters{{"raw_input", "WORD_GET_TEXT"}}};
    // The raw_input alone does not stand in for the missing "command" key.
    EXPECT_EQ(word_command_action(run.context, unnamed, notes.notes()).error(), "Missing command parameter");
    EXPECT_TRUE(notes.memory.empty());
    EXPECT_TRUE(log.contains("info Executing Word AppleScript command: UNKNOWN"));

    // The step's own path: the working memory of the run.
    test_support::reset_run_state();
    {
        std::lock_guard lock(MEMORY_STORE().mutex);
        MEMORY_STORE().value = "Price is 42";
    }
    // This time the action goes through `execute_action`, so the note lands in the run's
    // `MEMORY_STORE` instead of `Notes`.
    ASSERT_TRUE(execute_action(run.context, get_text).has_value());
    std::lock_guard lock(MEMORY_STORE().mutex);
    // A new note is joined to the existing memory with "\n---\n".
    EXPECT_EQ(MEMORY_STORE().value, "Price is 42\n---\nWord data: Dear Ann,\nthanks.");
}

TEST_F(RecordedOfficeActions, SpreadsheetRepliesAndTheirLogs) {
    // The two replies are used in order, one for each script call the command makes; the result
    // joins them with a newline.
    scripts.replies = {std::string("✓ Value set in A1: secret \"x\""), std::string("Workbook 'Q3'")};
    Notes notes;
    const AgentAction set_cell{
        ActionType::ExcelCommand,
        {},
        {},
        Parameters{{"command", "EXCEL_SET_CELL"}, {"cell", "A1"}, {"value", "secret \"x\""}}};
    EXPECT_EQ(excel_command_action(run.context, set_cell, notes.notes()),
              core::Result<std::string>("✓ Value set in A1: secret \"x\"\nWorkbook 'Q3'"));
    // The cell and the value go to the script as separate arguments, with the quotes in the value
    // left as they are.
    EXPECT_EQ(scripts.calls[0].arguments, (std::vector<std::string>{"A1", "secret \"x\""}));
    // Only the byte count of the result is logged, not its text. "✓" is 3 bytes in UTF-8, so the
    // first reply is 31 bytes; adding the newline (1) and "Workbook 'Q3'" (13) gives 45.
    EXPECT_EQ(notes.run_log, (std::vector<std::string>{"Executing Excel command: EXCEL_SET_CELL",
                                                       "Excel command result: 45 bytes"}));
    EXPECT_TRUE(notes.memory.empty());

    // The two replies are used in order by the cell-entry path of the next action.
    scripts.replies = {std::string("ok"), std::string("")};
    const AgentAction type{ActionType::ExcelType, {}, {}, Parameters{{"cell_data", R"({"B1": "secret"})"}}};
    // The JSON object holds one cell, B1, hence "1 cells".
    EXPECT_EQ(execute_action(run.context, type), core::Result<std::string>("Entered data into 1 cells"));
    // The entered value "secret" must not appear in any captured log line.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

}  // namespace
