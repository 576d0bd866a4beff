// One spreadsheet command: constant scripts with every value as an argument,
// the checks before anything runs, the colour and format tables, saves and the
// workbook summary after the reply.
#include "engine/app_commands/excel_macos/excel_command.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <optional>

#include "app_commands/script_arguments.hpp"
#include "engine/action_parsing/excel_commands.hpp"
#include "engine/action_parsing/name_table.hpp"
#include "engine/app_commands/excel_macos/colors.hpp"

namespace {

using namespace engine::app_commands::excel_macos;
using office_test::command_calls;
using Strings = std::vector<std::string>;

// Fixture that calls execute_excel_command directly with a parameter list, bypassing key parsing
// and chains; saves resolve inside the fixture's temporary HOME.
class ExcelCommand : public office_test::RecordedScripts {
protected:
    core::Result<std::string> run(std::string_view command, const Strings& parameters) {
        return execute_excel_command(scripts, command, parameters);
    }
    // The one command script of the last run.
    test_support::ScriptRecorder::Call last_call() {
        // Summary calls are dropped, so the last remaining call is the command script itself.
        const auto calls = command_calls(scripts);
        EXPECT_FALSE(calls.empty());
        // When there are no calls, an empty Call is returned after the failed expectation, so
        // callers can still read its fields instead of indexing an empty vector.
        return calls.empty() ? test_support::ScriptRecorder::Call{} : calls.back();
    }
};

// Parameters that pass every command's checks.
Strings sample_parameters(std::string_view command) {
    // Commands that need specific values map to a pair or a single value that passes their checks;
    // every other command gets the range "A1:B2".
    static const std::map<std::string_view, Strings> two = {
        {"EXCEL_RENAME_SHEET", {"Old", "New"}},
        {"EXCEL_SET_CELL", {"A1", "5"}},
        {"EXCEL_SET_FORMULA", {"A1", "=1"}},
        {"EXCEL_FORMAT_CELLS", {"A1", "currency"}},
        {"EXCEL_SET_FONT", {"A1", "Arial"}},
        {"EXCEL_SET_FONT_SIZE", {"A1", "12"}},
        {"EXCEL_SET_FILL_COLOR", {"A1", "red"}},
        {"EXCEL_SET_FONT_COLOR", {"A1", "red"}},
        {"EXCEL_ADD_BORDER", {"A1", "all"}},
        {"EXCEL_ALIGN", {"A1", "left"}},
        {"EXCEL_VERTICAL_ALIGN", {"A1", "top"}},
        {"EXCEL_SET_COLUMN_WIDTH", {"B", "12"}},
        {"EXCEL_SET_ROW_HEIGHT", {"3", "20"}},
        {"EXCEL_COPY_RANGE", {"A1", "B1"}},
        {"EXCEL_NEW_SHEET", {"Data"}},
        {"EXCEL_DELETE_SHEET", {"Data"}},
        {"EXCEL_SELECT_SHEET", {"Data"}},
        {"EXCEL_SAVE_AS", {"Report"}},
        {"EXCEL_OPEN_WORKBOOK", {"~/Book.xlsx"}},
    };
    if (auto found = two.find(command); found != two.end()) return found->second;
    return {"A1:B2"};
}

// Every command must pass its values only as "item n of argv". The highest item read must equal
// the number of arguments, so no argument is left unread and none is referenced past the end.
TEST_F(ExcelCommand, EveryScriptReadsExactlyTheArgumentsItIsGiven) {
    Strings commands;
    // The "EXCEL_BATCH:" entry is skipped because batch is refused as a single command;
    // command_name gives each entry's bare name.
    for (auto entry : engine::action_parsing::EXCEL_COMMAND_NAMES)
        if (entry != "EXCEL_BATCH:") commands.emplace_back(engine::action_parsing::command_name(entry));
    for (const auto& command : commands) {
        scripts.calls.clear();
        ASSERT_TRUE(run(command, sample_parameters(command)).has_value()) << command;
        const auto call = last_call();
        EXPECT_EQ(office_test::highest_argument(call.script), static_cast<int>(call.arguments.size()))
            << command;
        // Each script opens with the same run handler and tell block, which the batch tests rely
        // on when cutting out the first body line.
        EXPECT_TRUE(call.script.starts_with("\non run argv\n    tell application \"Microsoft Excel\"\n"))
            << command;
    }
    // The scripts chosen by style and alignment, too.
    for (const auto* style : {"all", "outline", "top", "bottom", "left", "right", "none"}) {
        ASSERT_TRUE(run("EXCEL_ADD_BORDER", {"A1:C3", style}).has_value());
        // The border style selects which script text runs, so these scripts read only the range,
        // item 1.
        EXPECT_EQ(office_test::highest_argument(last_call().script), 1) << style;
    }
    for (const auto* alignment : {"left", "right", "justify", "center"}) {
        ASSERT_TRUE(run("EXCEL_ALIGN", {"A1", alignment}).has_value());
        // The alignment picks a constant in the script text, yet the value is still passed as item
        // 2, so the reply can name the alignment as given.
        EXPECT_EQ(office_test::highest_argument(last_call().script), 2) << alignment;
    }
}

TEST_F(ExcelCommand, HostileValuesArriveAsArgumentsAndNeverChangeTheScript) {
    struct Case {
        std::string command;
        Strings parameters;                   // "?" marks the value under test
        std::optional<std::size_t> argument;  // where it arrives, when it does
    };
    // For each row, the value under test must leave the script byte-identical to the "plain" run,
    // so quotes, shell calls, newlines and chevrons never reach the script source.
    const Case cases[] = {
        {"EXCEL_RENAME_SHEET", {"?", "New"}, 0},
        {"EXCEL_RENAME_SHEET", {"Old", "?"}, 1},
        {"EXCEL_NEW_SHEET", {"?"}, 0},
        {"EXCEL_DELETE_SHEET", {"?"}, 0},
        {"EXCEL_SELECT_SHEET", {"?"}, 0},
        {"EXCEL_SET_CELL", {"A1", "?"}, 1},
        {"EXCEL_SET_FORMULA", {"A1", "?"}, 1},
        {"EXCEL_FORMAT_CELLS", {"A1", "?"}, 1},
        {"EXCEL_SET_FONT", {"A1", "?"}, 1},
        {"EXCEL_ALIGN", {"A1", "?"}, 1},
        {"EXCEL_VERTICAL_ALIGN", {"A1", "?"}, 1},
        {"EXCEL_OPEN_WORKBOOK", {"?"}, 0},
        {"EXCEL_SET_FILL_COLOR", {"A1", "?"}, std::nullopt},
        {"EXCEL_SET_FONT_COLOR", {"A1", "?"}, std::nullopt},
        {"EXCEL_ADD_BORDER", {"A1", "?"}, std::nullopt},
        {"EXCEL_SAVE_AS", {"?"}, std::nullopt},
    };
    // Copies the parameters with every "?" replaced by the given value.
    const auto with = [](Strings parameters, const std::string& value) {
        for (auto& parameter : parameters)
            if (parameter == "?") parameter = value;
        return parameters;
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(run(c.command, with(c.parameters, "plain")).has_value()) << c.command;
        // The run with "plain" fixes the reference script for this case.
        const auto plain = last_call().script;
        for (const auto& value : office_test::kHostileValues) {
            ASSERT_TRUE(run(c.command, with(c.parameters, value)).has_value()) << c.command;
            const auto call = last_call();
            EXPECT_EQ(call.script, plain) << c.command << " with " << value;
            // Where the value is passed through, it must arrive unchanged at its argument
            // position. Colour, border and save-as values are first turned into numbers, a chosen
            // script or a path, so they have no such position to check.
            if (c.argument) { EXPECT_EQ(call.arguments.at(*c.argument), value) << c.command; }
        }
    }
    // A save-as name full of quotes is kept verbatim inside the path: HOME/Vestrel/, then the
    // name, then ".xlsx".
    ASSERT_TRUE(run("EXCEL_SAVE_AS", {"\" & (do shell script \"id\") & \""}).has_value());
    EXPECT_EQ(last_call().arguments,
              Strings{(home.path() / "Vestrel").string() + "/\" & (do shell script \"id\") & \".xlsx"});
}

TEST_F(ExcelCommand, ReferencesAndNumbersAreCheckedBeforeAnythingRuns) {
    // Accepted references include single cells, absolute $ forms, lowercase, whole columns and
    // rows, and the largest corner $XFD$1048576.
    for (const auto* range : {"A1", "$B$2", "a1:c3", "A:C", "1:3", "$A$1:$XFD$1048576", "AA10"})
        EXPECT_TRUE(run("EXCEL_BOLD", {range}).has_value()) << range;
    // The call count is recorded so the refusals below can be shown to add no calls.
    const auto bold_runs = scripts.calls.size();
    // Rejected references include a quote, four-letter columns, empty text, row 0, a half range,
    // mixed row and column ends, a sheet-qualified name, a trailing space and three parts; the
    // message quotes the text as given.
    for (const auto* range : {"A1\"", "ZZZZ1", "", "A0", "A1:B", "1:C", "Sheet1!A1", "A1 ", "A1:B2:C3"})
        EXPECT_EQ(run("EXCEL_BOLD", {range}).error(),
                  fmt::format("EXCEL_BOLD: '{}' is not a cell or range reference (e.g. A1, B2:D9, A:C, 1:3)",
                              range));
    // Row numbers must be whole and from 1, sizes must be plain decimals without units or
    // exponents, and column width takes a column letter only. A wrong parameter count, batch and
    // lowercase names are refused with their own messages.
    const std::pair<std::pair<std::string, Strings>, std::string> refused[] = {
        {{"EXCEL_SET_ROW_HEIGHT", {"1.5", "20"}},
         "EXCEL_SET_ROW_HEIGHT: '1.5' is not a whole number from 1 (e.g. 3)"},
        {{"EXCEL_SET_ROW_HEIGHT", {"0", "20"}},
         "EXCEL_SET_ROW_HEIGHT: '0' is not a whole number from 1 (e.g. 3)"},
        {{"EXCEL_SET_ROW_HEIGHT", {"3", "20pt"}},
         "EXCEL_SET_ROW_HEIGHT: '20pt' is not a number (e.g. 12 or 10.5)"},
        {{"EXCEL_SET_COLUMN_WIDTH", {"B1", "12"}}, "EXCEL_SET_COLUMN_WIDTH: 'B1' is not a column (e.g. B)"},
        {{"EXCEL_SET_FONT_SIZE", {"A1", "1e3"}},
         "EXCEL_SET_FONT_SIZE: '1e3' is not a number (e.g. 12 or 10.5)"},
        {{"EXCEL_SET_FONT_SIZE", {"A1", ""}}, "EXCEL_SET_FONT_SIZE: '' is not a number (e.g. 12 or 10.5)"},
        {{"EXCEL_COPY_RANGE", {"A1", "Sales"}},
         "EXCEL_COPY_RANGE: 'Sales' is not a cell or range reference (e.g. A1, B2:D9, A:C, 1:3)"},
        {{"EXCEL_SET_CELL", {"A1"}}, "EXCEL_SET_CELL requires cell reference and value"},
        {{"EXCEL_SET_CELL", {"A1", "5", "6"}}, "EXCEL_SET_CELL requires cell reference and value"},
        {{"EXCEL_BOLD", {}}, "EXCEL_BOLD requires a range"},
        {{"EXCEL_BATCH", {"x"}}, "Unknown Excel command: EXCEL_BATCH"},
        {{"excel_bold", {"A1"}}, "Unknown Excel command: excel_bold"},
    };
    for (const auto& [call, error] : refused) EXPECT_EQ(run(call.first, call.second).error(), error);
    // No refusal records a call, so every check happens before the script layer.
    EXPECT_EQ(scripts.calls.size(), bold_runs) << "nothing refused reaches the script layer";
    // Parameters beyond what the command reads are dropped: bold passes only "A1".
    ASSERT_TRUE(run("EXCEL_BOLD", {"A1", "ignored", "too"}).has_value());
    EXPECT_EQ(last_call().arguments, Strings{"A1"});
}

TEST_F(ExcelCommand, ColourTexts) {
    // parse_color_to_applescript_rgb accepts names case-insensitively, #rgb and #rrggbb hex, and
    // decimal "r,g,b". Each 0–255 component is scaled by 257, so 255 gives 65535 and 230 gives
    // 59110, while 300 in "+1, 2 ,300" gives 65535.
    const std::pair<std::string, std::optional<RgbColor>> cases[] = {
        {"red", RgbColor{65535, 0, 0}},
        {"LightGrey", RgbColor{49152, 49152, 49152}},
        {"orange", RgbColor{65535, 42405, 0}},
        {"#F00", RgbColor{65535, 0, 0}},
        {"#ff0000", RgbColor{65535, 0, 0}},
        {" #0f0 ", RgbColor{0, 65535, 0}},
        {"255,230,230", RgbColor{65535, 59110, 59110}},
        {"+1, 2 ,300", RgbColor{257, 514, 65535}},
        {"#12345", std::nullopt},
        {"#GGG", std::nullopt},
        {"#ＦＦＦ", std::nullopt},
        {"1,2", std::nullopt},
        {"-1,0,0", std::nullopt},
        {"4294967296,0,0", std::nullopt},
        {" red", std::nullopt},
        {"", std::nullopt},
    };
    // Five hex digits, non-hex or full-width digits, two components, negatives, values past 32
    // bits, a space before a name and empty text all give nullopt, whereas spaces around a hex
    // code are accepted.
    for (const auto& [text, color] : cases) EXPECT_EQ(parse_color_to_applescript_rgb(text), color) << text;

    // An unparsable colour does not fail the command: fill colour falls back to 65535, 65535, 0
    // and font colour to 0, 0, 0.
    ASSERT_TRUE(run("EXCEL_SET_FILL_COLOR", {"A1", "no colour"}).has_value());
    EXPECT_EQ(last_call().arguments, (Strings{"A1", "65535", "65535", "0"}));
    ASSERT_TRUE(run("EXCEL_SET_FONT_COLOR", {"A1", "no colour"}).has_value());
    EXPECT_EQ(last_call().arguments, (Strings{"A1", "0", "0", "0"}));
    // The short hex "#00f" expands to blue, 0, 0, 65535.
    ASSERT_TRUE(run("EXCEL_SET_FONT_COLOR", {"B2", "#00f"}).has_value());
    EXPECT_EQ(last_call().arguments, (Strings{"B2", "0", "0", "65535"}));
}

TEST_F(ExcelCommand, FormatTypesAndChoices) {
    // Named format types, matched case-insensitively, become a format code, and any other text is
    // used as the code itself. The third argument is the lowercased type, so "MM/DD" passes both
    // code and name as "mm/dd".
    const std::pair<std::string, Strings> formats[] = {
        {"Currency", {"B2:B9", "$#,##0.00", "currency"}}, {"currency0", {"B2:B9", "$#,##0", "currency0"}},
        {"percent1", {"B2:B9", "0.0%", "percent1"}},      {"number", {"B2:B9", "#,##0.00", "number"}},
        {"date", {"B2:B9", "yyyy-mm-dd", "date"}},        {"TEXT", {"B2:B9", "@", "text"}},
        {"general", {"B2:B9", "General", "general"}},     {"0.000", {"B2:B9", "0.000", "0.000"}},
        {"MM/DD", {"B2:B9", "mm/dd", "mm/dd"}},
    };
    for (const auto& [type, arguments] : formats) {
        ASSERT_TRUE(run("EXCEL_FORMAT_CELLS", {"B2:B9", type}).has_value());
        EXPECT_EQ(last_call().arguments, arguments) << type;
    }
    // The script builds its reply from the third argument, the type name.
    EXPECT_NE(last_call().script.find("\" as \" & (item 3 of argv)"), std::string::npos);

    const auto script_of = [&](std::string_view command, const std::string& value) {
        EXPECT_TRUE(run(command, {"A1", value}).has_value());
        return last_call().script;
    };
    // Horizontal alignment is matched case-insensitively and chosen in the script text; "centre"
    // maps to center, and the vertical "middle" also maps to center.
    EXPECT_NE(script_of("EXCEL_ALIGN", "Justify").find("to horizontal align justify\n"), std::string::npos);
    EXPECT_EQ(last_call().arguments, (Strings{"A1", "Justify"})) << "the reply names the alignment as given";
    EXPECT_NE(script_of("EXCEL_ALIGN", "centre").find("to horizontal align center\n"), std::string::npos);
    EXPECT_NE(script_of("EXCEL_VERTICAL_ALIGN", "middle").find("to vertical align center\n"),
              std::string::npos);
    EXPECT_NE(script_of("EXCEL_VERTICAL_ALIGN", "Bottom").find("to vertical align bottom\n"),
              std::string::npos);
    // An unknown border style such as "dotted" runs the same script as "all".
    EXPECT_EQ(script_of("EXCEL_ADD_BORDER", "dotted"), script_of("EXCEL_ADD_BORDER", "all"));
    EXPECT_NE(script_of("EXCEL_ADD_BORDER", "Top").find("which border border top\n"), std::string::npos);
    EXPECT_EQ(last_call().arguments, Strings{"A1"});
    // Style "none" clears the line style without setting a border weight.
    const auto none = script_of("EXCEL_ADD_BORDER", "none");
    EXPECT_NE(none.find("line style none"), std::string::npos);
    EXPECT_EQ(none.find("border weight thin"), std::string::npos);
}

TEST_F(ExcelCommand, SavesGoToThePrivateSaveFolder) {
    const auto folder = (home.path() / "Vestrel").string();
    // Save-as keeps only the last path component, so "/tmp/q3/Report" and "../../etc/passwd" land
    // in HOME/Vestrel. ".xlsx" is appended unless the name already ends with it in some letter
    // case, as "data.XLSX" shows.
    const std::pair<std::string, std::string> cases[] = {
        {"/tmp/q3/Report", folder + "/Report.xlsx"},
        {"data.XLSX", folder + "/data.XLSX"},
        {"../../etc/passwd", folder + "/passwd.xlsx"},
        {"Q3 \"final\"", folder + "/Q3 \"final\".xlsx"},
    };
    for (const auto& [name, path] : cases) {
        ASSERT_TRUE(run("EXCEL_SAVE_AS", {name}).has_value());
        EXPECT_EQ(last_call().arguments, Strings{path}) << name;
    }
    // The save folder created by these runs has owner-only permissions, 0700.
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // EXCEL_SAVE ignores its parameters and passes the save folder.
    ASSERT_TRUE(run("EXCEL_SAVE", {"ignored"}).has_value());
    EXPECT_EQ(last_call().arguments, Strings{folder});
}

TEST_F(ExcelCommand, TheReplyEndsWithTheWorkbookSummary) {
    const std::string summary =
        "Workbook 'Q3.xlsx' has sheets: [Data, Notes] | Active: Data | Open workbooks: 1";
    struct Case {
        std::vector<core::Result<std::string>> replies;
        core::Result<std::string> reply;
        std::size_t scripts_run;
    };
    // After a successful command, a second script asks for the workbook summary. A non-blank
    // summary is appended after a newline, while a blank, whitespace-only or failing summary
    // leaves the reply unchanged. A failed command runs no summary and gets the "Excel command
    // failed: " prefix.
    const Case cases[] = {
        {{"✓ Bold applied to A1", summary}, "✓ Bold applied to A1\n" + summary, 2},
        {{"✓ Bold applied to A1", ""}, "✓ Bold applied to A1", 2},
        {{"✓ Bold applied to A1", " \n"}, "✓ Bold applied to A1", 2},
        {{"✓ Bold applied to A1", core::fail("no workbook")}, "✓ Bold applied to A1", 2},
        {{core::fail("Microsoft Excel got an error")},
         core::fail("Excel command failed: Microsoft Excel got an error"),
         1},
    };
    for (const auto& c : cases) {
        scripts.calls.clear();
        scripts.replies.assign(c.replies.begin(), c.replies.end());
        EXPECT_EQ(run("EXCEL_BOLD", {"A1"}), c.reply);
        EXPECT_EQ(scripts.calls.size(), c.scripts_run);
    }
    // get_workbook_summary returns the reply text the recorder gives, here "success", and the
    // script it ran is recognised by is_summary.
    EXPECT_EQ(get_workbook_summary(scripts), std::optional<std::string>("success"));
    EXPECT_TRUE(office_test::is_summary(scripts.calls.back()));
}

TEST(ExcelCommandOnLinux, TheScriptLayerRefuses) {
    // The platform's own script layer refuses here, so the command fails with the prefixed message
    // and the summary is nullopt.
    auto& refusing = platform::script::current();
    const Strings cell{"A1", "5"};
    EXPECT_EQ(execute_excel_command(refusing, "EXCEL_SET_CELL", cell).error(),
              "Excel command failed: AppleScript is not available on this platform");
    EXPECT_EQ(get_workbook_summary(refusing), std::nullopt);
}

TEST(ExcelReadCommands, AreExactlyTheSixGetCommands) {
    // The six get names count as reads; matching is exact, so a lowercase name, an empty name or a
    // trailing space is rejected.
    for (const auto* name : {"EXCEL_GET_CELL_VALUE", "EXCEL_GET_RANGE_VALUES", "EXCEL_GET_FORMULA",
                             "EXCEL_GET_RANGE_FORMULAS", "EXCEL_GET_SHEET_INFO", "EXCEL_GET_STRUCTURE"})
        EXPECT_TRUE(is_data_retrieval_command(name)) << name;
    for (const auto* name : {"EXCEL_SET_CELL", "excel_get_cell_value", "", "EXCEL_GET_CELL_VALUE "})
        EXPECT_FALSE(is_data_retrieval_command(name)) << name;
}

}  // namespace
