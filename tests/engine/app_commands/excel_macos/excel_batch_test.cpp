// Spreadsheet actions from their keys, and batches and chains part by part.
#include "engine/app_commands/excel_macos/excel_batch.hpp"

#include <gtest/gtest.h>

#include "app_commands/script_arguments.hpp"
#include "engine/app_commands/excel_macos/excel_parameters.hpp"

namespace {

using namespace engine::app_commands::excel_macos;
using office_test::command_calls;
using Strings = std::vector<std::string>;

// Fixture that runs the spreadsheet executor against the recorder inherited from RecordedScripts,
// whose HOME points at a temporary folder; each test queues replies with answer and reads the
// recorded command scripts back through ran.
class ExcelBatch : public office_test::RecordedScripts {
protected:
    // An empty summary reply leaves a command's own reply unchanged, as the blank-summary case in
    // the command tests shows, so the expected results here carry no summary line.
    void SetUp() override { scripts.reply = std::string(""); }  // no workbook summary

    // Only the command and raw_input keys are given, so the executor takes its chain path:
    // raw_input holds the leading name, a colon, and parts split on "|||". For example,
    // "EXCEL_BOLD:A1:H1|||A4:H4" gives the parts "A1:H1" and "A4:H4".
    core::Result<std::string> chain(const std::string& command, const std::string& raw_input) {
        return execute_excel_command_from_params(scripts, {{"command", command}, {"raw_input", raw_input}});
    }
    // Each command script's first line after the frame, with its arguments.
    std::vector<std::pair<std::string, Strings>> ran() {
        std::vector<std::pair<std::string, Strings>> out;
        for (const auto& call : command_calls(scripts)) {
            // The 18 skipped characters are the quoted application name and its newline, so body
            // starts at the first line inside the tell block.
            const auto body = call.script.substr(call.script.find("\"Microsoft Excel\"\n") + 18);
            // Eight characters of indentation are dropped and the line ends at the next newline,
            // so the first command line compares equal to kBold or kSetCell; summary calls were
            // already filtered out by command_calls.
            out.emplace_back(body.substr(8, body.find('\n') - 8), call.arguments);
        }
        return out;
    }
    // Each command answers `replies` in turn (its summary answers blank).
    void answer(std::initializer_list<core::Result<std::string>> replies) {
        for (const auto& reply : replies) {
            scripts.replies.push_back(reply);
            if (reply) scripts.replies.push_back(std::string(""));
        }
    }
};

// The expected first body lines: the range and the value appear only as "item n of argv", never in
// the script text.
const std::string kBold = "set bold of font object of range (item 1 of argv) of active sheet to true";
const std::string kSetCell = "set value of range (item 1 of argv) of active sheet to (item 2 of argv)";

// Named keys drive a single command: cell and value become the arguments A1 and 5, even though a
// raw_input is also present.
TEST_F(ExcelBatch, OneCommandFromItsKeys) {
    answer({"✓ Value set in A1: 5"});
    EXPECT_EQ(
        execute_excel_command_from_params(
            scripts, {{"command", "EXCEL_SET_CELL"}, {"cell", "A1"}, {"value", "5"}, {"raw_input", "x"}}),
        core::Result<std::string>("✓ Value set in A1: 5"));
    EXPECT_EQ(ran(), (std::vector<std::pair<std::string, Strings>>{{kSetCell, {"A1", "5"}}}));

    // Each row is a key map and its exact error. Missing keys are named by key (destination, cell,
    // new_name), and EXCEL_BATCH is refused as a single command because it only works as a chain.
    const std::pair<ParameterMap, std::string> refused[] = {
        {{{"cell", "A1"}}, "Missing command parameter"},
        {{{"command", "EXCEL_COPY_RANGE"}, {"source", "A1"}}, "Missing destination"},
        {{{"command", "EXCEL_SET_CELL"}, {"value", "5"}}, "Missing cell"},
        {{{"command", "EXCEL_RENAME_SHEET"}, {"old_name", "A"}}, "Missing new_name"},
        {{{"command", "EXCEL_FLY"}}, "Unknown Excel command: EXCEL_FLY"},
        {{{"command", "EXCEL_BATCH"}}, "Unknown Excel command: EXCEL_BATCH"},
    };
    for (const auto& [parameters, error] : refused)
        EXPECT_EQ(execute_excel_command_from_params(scripts, parameters).error(), error);
    // The command key itself is not carried into the parameters, so EXCEL_SAVE gets an empty list;
    // row and height come out in that order.
    EXPECT_EQ(build_param_vec("EXCEL_SAVE", {{"command", "EXCEL_SAVE"}}), core::Result<Strings>(Strings{}));
    EXPECT_EQ(build_param_vec("EXCEL_SET_ROW_HEIGHT", {{"row", "3"}, {"height", "20"}}),
              core::Result<Strings>(Strings({"3", "20"})));
}

// parse_sub_command_params turns one part's text into the command's parameters, and the way it
// splits depends on the command.
TEST_F(ExcelBatch, PartParameterTexts) {
    using R = core::Result<Strings>;
    // Cell commands split at the first colon and trim both sides, which keeps "=SUM(B2:B9)" whole.
    // Fill colour splits after the range and trims only the range, leaving " red". Range-only
    // commands split "B2:B10" into two, copy halves "A1:B2:D1:E2" into two ranges, new sheet
    // trims, and save-as keeps its spaces. A blank bold part becomes one empty parameter, and
    // errors name the command as written.
    const std::tuple<std::string, std::string, R> cases[] = {
        {"EXCEL_SET_CELL", " A1 : =SUM(B2:B9) ", R(Strings{"A1", "=SUM(B2:B9)"})},
        {"excel_set_formula", "A1", core::fail("excel_set_formula requires cell:value, got: A1")},
        {"EXCEL_SET_FILL_COLOR", "A1:B2 : red", R(Strings{"A1:B2", " red"})},
        {"EXCEL_FORMAT_CELLS", "B2:B10", R(Strings{"B2", "B10"})},
        {"EXCEL_ALIGN", "A1", core::fail("EXCEL_ALIGN sub-part requires range:value, got: A1")},
        {"EXCEL_SET_ROW_HEIGHT", "3 : 20", R(Strings{"3", "20"})},
        {"EXCEL_SET_COLUMN_WIDTH", "B", core::fail("EXCEL_SET_COLUMN_WIDTH requires two parameters, got: B")},
        {"EXCEL_COPY_RANGE", "A1:D1", R(Strings{"A1", "D1"})},
        {"EXCEL_COPY_RANGE", "A1:B2:D1:E2", R(Strings{"A1:B2", "D1:E2"})},
        {"EXCEL_COPY_RANGE", "A1", core::fail("EXCEL_COPY_RANGE requires two parameters, got: A1")},
        {"EXCEL_RENAME_SHEET", "Old : New", R(Strings{"Old", "New"})},
        {"EXCEL_RENAME_SHEET", "Old", core::fail("EXCEL_RENAME_SHEET requires old_name:new_name, got: Old")},
        {"EXCEL_NEW_SHEET", "  Data ", R(Strings{"Data"})},
        {"EXCEL_OPEN_WORKBOOK", " ", core::fail("EXCEL_OPEN_WORKBOOK requires a parameter")},
        {"EXCEL_BOLD", "", R(Strings{""})},
        {"EXCEL_SAVE_AS", " q3 ", R(Strings{" q3 "})},
    };
    // The command and text are streamed so that a failing row identifies itself.
    for (const auto& [command, text, expected] : cases)
        EXPECT_EQ(parse_sub_command_params(command, text), expected) << command << " " << text;
}

// Chains repeat the leading command for unnamed parts, while EXCEL_BATCH requires each part to
// start with a command name.
TEST_F(ExcelBatch, ChainsAndBatches) {
    answer({"✓ Bold applied to A1:H1", "✓ Bold applied to A4:H4"});
    // The two successful parts' replies are joined with " | ", and each part ran the bold script
    // with its own range.
    EXPECT_EQ(chain("EXCEL_BOLD", "EXCEL_BOLD:A1:H1|||A4:H4"),
              core::Result<std::string>("✓ Bold applied to A1:H1 | ✓ Bold applied to A4:H4"));
    EXPECT_EQ(ran(), (std::vector<std::pair<std::string, Strings>>{{kBold, {"A1:H1"}}, {kBold, {"A4:H4"}}}));

    // Clearing the calls keeps ran() to this run; the queued replies were all consumed by the
    // previous chain.
    scripts.calls.clear();
    answer({"✓ Bold applied to A1"});
    // Part 2, "A2", has no EXCEL_ name, so it is recorded as a failure and never run. With at
    // least one success the result is still a value: "1 succeeded, 1 failed:", then the replies,
    // then "Failures:" with the part number.
    EXPECT_EQ(chain("EXCEL_BATCH", "EXCEL_BATCH:EXCEL_BOLD:A1|||A2"),
              core::Result<std::string>("1 succeeded, 1 failed: ✓ Bold applied to A1 | Failures: Part 2: "
                                        "EXCEL_BATCH parts must start with EXCEL_*; got 'A2'"));
    EXPECT_EQ(ran().size(), 1u);

    scripts.calls.clear();
    answer({"✓ Value set in A1: 5"});
    // Lowercase batch and part names are accepted. A chain with a single successful part returns
    // that reply alone, without counts.
    EXPECT_EQ(chain("EXCEL_BATCH", "excel_batch:excel_set_cell:A1:5"),
              core::Result<std::string>("✓ Value set in A1: 5"));
    EXPECT_EQ(ran(), (std::vector<std::pair<std::string, Strings>>{{kSetCell, {"A1", "5"}}}));

    scripts.calls.clear();
    // Parts that are empty or only spaces are skipped, so nothing runs and the result is an empty
    // string.
    EXPECT_EQ(chain("EXCEL_BATCH", "EXCEL_BATCH:|||  |||"), core::Result<std::string>(""));
    EXPECT_TRUE(scripts.calls.empty());
}

// Names whose upper-case form is longer than they are ("ΐ" upper-cases to three
// characters): the leading name is cut where it was found, never past the text.
TEST_F(ExcelBatch, ChainsLedByNamesThatGrowWhenUpperCased) {
    using R = core::Result<std::string>;
    // The first two names are unknown, so each part fails with the name as written. The trailing
    // empty part in "ΐΐΐΐ:|||" is skipped, giving one failure, while "A1" in the second case
    // counts as part 2 under the leading name. In the third case the lowercase prefix is cut at
    // its own length, so "ΐΐ" and "ŉ" pass through intact.
    const std::tuple<std::string, std::string, R, std::vector<Strings>> cases[] = {
        {"ΐΐΐΐ", "ΐΐΐΐ:|||", core::fail("All 1 operations failed: Part 1: Unknown Excel command: ΐΐΐΐ"), {}},
        {"ŉŉ", "ŉŉ:|||A1", core::fail("All 2 operations failed: Part 1: Unknown Excel command: ŉŉ; Part 2: "
                                      "Unknown Excel command: ŉŉ"),
         {}},
        {"EXCEL_NEW_SHEET", "excel_new_sheet:ΐΐ|||ŉ", R("ok | ok"), {{"ΐΐ"}, {"ŉ"}}},
    };
    for (const auto& [command, raw_input, expected, arguments] : cases) {
        // Calls and leftover replies are cleared for each case, because the unknown-name cases
        // consume none of the two queued answers.
        scripts.calls.clear();
        scripts.replies.clear();
        answer({"ok", "ok"});
        EXPECT_EQ(chain(command, raw_input), expected) << raw_input;
        std::vector<Strings> given;
        for (const auto& [script, values] : ran()) given.push_back(values);
        EXPECT_EQ(given, arguments) << raw_input;
    }
}

TEST_F(ExcelBatch, EveryPartIsRunOrReported) {
    // A part whose parameter text does not fit is recorded; the parts after it still run.
    answer({"✓ Bold applied to A1", "✓ Italic applied to B1"});
    EXPECT_EQ(
        chain("EXCEL_BATCH", "EXCEL_BATCH:EXCEL_BOLD:A1|||EXCEL_SET_CELL:A1|||EXCEL_ITALIC:B1"),
        core::Result<std::string>("2 succeeded, 1 failed: ✓ Bold applied to A1 | ✓ Italic applied to B1 | "
                                  "Failures: Part 2: EXCEL_SET_CELL requires cell:value, got: A1"));
    EXPECT_EQ(ran().size(), 2u);

    scripts.calls.clear();
    // The failing script gets no blank summary reply queued, since a failed command runs no
    // summary; its message is reported as "Excel command failed: no sheet".
    answer({"✓ Bold applied to A1", core::fail("no sheet"), "✓ Bold applied to A3"});
    EXPECT_EQ(
        chain("EXCEL_BOLD", "EXCEL_BOLD:A1|||A2|||A3"),
        core::Result<std::string>("2 succeeded, 1 failed: ✓ Bold applied to A1 | ✓ Bold applied to A3 | "
                                  "Failures: Part 2: Excel command failed: no sheet"));

    scripts.calls.clear();
    // Only part 1 reaches a script: part 2's quote fails the reference check and part 3 names an
    // unknown command. With no success, the whole result is an error that joins every failure with
    // "; ".
    answer({core::fail("one")});
    EXPECT_EQ(
        chain("EXCEL_BOLD", "EXCEL_BOLD:A1|||A1\"|||EXCEL_FLY:x"),
        core::Result<std::string>(core::fail(
            "All 3 operations failed: Part 1: Excel command failed: one; Part 2: EXCEL_BOLD: 'A1\"' is not a "
            "cell or range reference (e.g. A1, B2:D9, A:C, 1:3); Part 3: Unknown Excel command: EXCEL_FLY")));
    EXPECT_EQ(ran().size(), 1u);
}

TEST_F(ExcelBatch, APartWithoutANameContinuesTheCommandLastNamed) {
    answer({"b", "f1", "f2", "c"});
    // The unnamed part "B2:blue" continues EXCEL_SET_FILL_COLOR, the last name seen, not the
    // leading EXCEL_BOLD. The final empty part is skipped, so four scripts run.
    EXPECT_TRUE(chain("EXCEL_BOLD",
                      "EXCEL_BOLD:A1:H1|||EXCEL_SET_FILL_COLOR:A2:red|||B2:blue|||EXCEL_COPY_RANGE:A1:"
                      "B2:D1|||")
                    .has_value());
    const auto calls = ran();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].second, Strings{"A1:H1"});
    // Colour names become three 0–65535 components passed as arguments: red becomes 65535, 0, 0.
    EXPECT_EQ(calls[1].second, (Strings{"A2", "65535", "0", "0"}));
    // The continued part runs the same script as the named fill part.
    EXPECT_EQ(calls[2].first, calls[1].first);
    EXPECT_EQ(calls[2].second, (Strings{"B2", "0", "0", "65535"}));
    // The copy text "A1:B2:D1" splits into the source range A1:B2 and the destination D1.
    EXPECT_EQ(calls[3].second, (Strings{"A1:B2", "D1"}));
}

// An empty leading part still runs its command when that command needs no parameters.
TEST_F(ExcelBatch, AChainLedByACommandWithoutArgumentsRunsIt) {
    answer({"✓ New workbook created", "✓ Created new sheet 'Data'"});
    EXPECT_EQ(chain("EXCEL_NEW_WORKBOOK", "EXCEL_NEW_WORKBOOK:|||EXCEL_NEW_SHEET:Data"),
              core::Result<std::string>("✓ New workbook created | ✓ Created new sheet 'Data'"));
    const auto calls = ran();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, "make new workbook");
    EXPECT_EQ(calls[1].second, Strings{"Data"});

    // Only the leading part stands for the command; later empty parts are skipped.
    scripts.calls.clear();
    answer({"saved"});
    // Empty parts after the first are skipped, so EXCEL_SAVE runs once and its reply is the whole
    // result.
    EXPECT_EQ(chain("EXCEL_SAVE", "EXCEL_SAVE:||||||"), core::Result<std::string>("saved"));
    EXPECT_EQ(ran().size(), 1u);
}

TEST_F(ExcelBatch, EachSuccessCarriesItsOwnSummary) {
    // The replies alternate command and summary. Each non-blank summary is appended to its own
    // command's reply after a newline, and the two results are then joined with " | ".
    scripts.replies = {std::string("b1"), std::string("S1"), std::string("b2"), std::string("S2")};
    EXPECT_EQ(chain("EXCEL_BOLD", "EXCEL_BOLD:A1|||A2"), core::Result<std::string>("b1\nS1 | b2\nS2"));
}

}  // namespace
