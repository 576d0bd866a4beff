/*
 * Checks the spreadsheet command parsers: EXCEL_TYPE cell entry, the argument split of each EXCEL_
 * command, the checks on EXCEL_COPY_RANGE sources and destinations, and the chains kept whole.
 * Most cases go through expect_replies as full replies with the reasoning r. The last test calls
 * the parse functions directly to see default reasonings and which commands each function accepts.
 */
#include "engine/action_parsing/excel_commands.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "reply_cases.hpp"

namespace {

using namespace reply_cases;
namespace parsing = engine::action_parsing;

// Expected single command: the parameters hold the command word and its named arguments.
ParsedAction excel(Parameters parameters, std::string reasoning = "r") {
    return action(ActionType::ExcelCommand, "Microsoft Excel", none, std::move(parameters),
                  std::move(reasoning));
}

// Expected chain, where the raw input is kept whole rather than split into arguments.
ParsedAction chain(std::string command, std::string raw_input) {
    return office_chain(ActionType::ExcelCommand, std::move(command), std::move(raw_input));
}

ParsedAction cells(std::string cell_data) {
    return action(ActionType::ExcelType, "Microsoft Excel", none,
                  Parameters{{"cell_data", std::move(cell_data)}}, "r");
}


TEST(ExcelCommands, CellEntry) {
    // Pieces split on ||| or :::, are trimmed around cell and value, and are joined again with
    // |||. Empty pieces and a repeated keyword are dropped, while a newline inside the data is
    // kept. Data opening with { is read as JSON and passed on as text. Bare values such as 10kg
    // are quoted, and the rest of the spacing is left untouched. [1] is not read as JSON, so it
    // fails as a pair and, like A1, only its length is reported.
    expect_replies({
        {"EXCEL_TYPE:A1:Revenue|||B1:2024|||C1:=SUM(B2:B9) || r",
         cells("A1:Revenue|||B1:2024|||C1:=SUM(B2:B9)")},
        {"EXCEL_TYPE:A1:x:::B1:y || r", cells("A1:x|||B1:y")},
        {"EXCEL_TYPE:EXCEL_TYPE: A1 : x ||| |||B1:y || r", cells("A1:x|||B1:y")},
        {"EXCEL_TYPE:A1:one\nA2:two || r", cells("A1:one\nA2:two")},
        {R"(EXCEL_TYPE:{"A1": "Revenue", "B1": 2024} || r)", cells(R"({"A1": "Revenue", "B1": 2024})")},
        // A bare value such as 10kg is quoted so that the object reads.
        {R"(EXCEL_TYPE:{"A1": 10kg, "B1":3rd} || r)", cells(R"({"A1": "10kg", "B1":"3rd"})")},
        // The decoder's own complaint would quote the data.
        {R"(EXCEL_TYPE:{"A1": 10kg, oops} || r)", error("Failed to parse JSON cell data: not a JSON value")},
        {"EXCEL_TYPE:{} || r", error("JSON cell data must be a non-empty object")},
        {"EXCEL_TYPE: || r", error("No valid cell:value pairs found for EXCEL_TYPE")},
        {"EXCEL_TYPE:A1 || r", error("Invalid cell:value pair format: '[2 chars]'")},
        {"EXCEL_TYPE:[1] || r", error("Invalid cell:value pair format: '[3 chars]'")},
    });
}

TEST(ExcelCommands, ArgumentsByCommand) {
    // Range commands split at the last colon, so B2:B10 stays the range and currency becomes the
    // format. EXCEL_SET_CELL splits at the first colon, so a formula keeps its colons. Blanks
    // around arguments are trimmed, and a command with no arguments ignores any given
    // (EXCEL_SAVE:x). A bare command needs no colon, and lower-case words are not commands.
    expect_replies({
        {"EXCEL_FORMAT_CELLS:B2:B10:currency || r",
         excel({{"command", "EXCEL_FORMAT_CELLS"}, {"range", "B2:B10"}, {"format", "currency"}})},
        {"EXCEL_FORMAT_CELLS:currency || r", error("EXCEL_FORMAT_CELLS requires range:format_type")},
        {"EXCEL_SET_CELL:A1:=SUM(A2:A5) || r",
         excel({{"command", "EXCEL_SET_CELL"}, {"cell", "A1"}, {"value", "=SUM(A2:A5)"}})},
        {"EXCEL_SET_FORMULA:A1 || r", error("EXCEL_SET_FORMULA requires cell:value")},
        {"EXCEL_SET_FONT_SIZE:A1:B2:14 || r",
         excel({{"command", "EXCEL_SET_FONT_SIZE"}, {"range", "A1:B2"}, {"size", "14"}})},
        {"EXCEL_SET_FONT:A1:Arial || r",
         excel({{"command", "EXCEL_SET_FONT"}, {"range", "A1"}, {"font", "Arial"}})},
        {"EXCEL_VERTICAL_ALIGN:A1:C3 : top || r",
         excel({{"command", "EXCEL_VERTICAL_ALIGN"}, {"range", "A1:C3"}, {"align", "top"}})},
        {"EXCEL_RENAME_SHEET:Old:New || r",
         excel({{"command", "EXCEL_RENAME_SHEET"}, {"old_name", "Old"}, {"new_name", "New"}})},
        {"EXCEL_RENAME_SHEET:Old || r", error("EXCEL_RENAME_SHEET requires old_name:new_name")},
        {"EXCEL_SET_COLUMN_WIDTH:B:20 || r",
         excel({{"command", "EXCEL_SET_COLUMN_WIDTH"}, {"column", "B"}, {"width", "20"}})},
        {"EXCEL_NEW_SHEET:Data || r", excel({{"command", "EXCEL_NEW_SHEET"}, {"sheet_name", "Data"}})},
        {"EXCEL_NEW_SHEET: || r", error("EXCEL_NEW_SHEET requires a sheet name")},
        {"EXCEL_BOLD:A1:D1 || r", excel({{"command", "EXCEL_BOLD"}, {"range", "A1:D1"}})},
        {"EXCEL_BOLD: || r", error("EXCEL_BOLD requires a range")},
        {"EXCEL_GET_STRUCTURE: || r", error("EXCEL_GET_STRUCTURE requires a range")},
        {"EXCEL_SAVE_AS:report || r", excel({{"command", "EXCEL_SAVE_AS"}, {"path", "report"}})},
        {"EXCEL_OPEN_WORKBOOK: || r", error("EXCEL_OPEN_WORKBOOK requires a file path")},
        {"EXCEL_SAVE:x || r", excel({{"command", "EXCEL_SAVE"}})},
        {"EXCEL_GET_SHEET_INFO || r", excel({{"command", "EXCEL_GET_SHEET_INFO"}})},
        {"excel_bold:A1 || r", not_a_command("excel_bold:A1 || r")},
    });
}

TEST(ExcelCommands, CopyRangeTakesCellsAndRanges) {
    const auto copy = [](const char* source, const char* destination) {
        return excel({{"command", "EXCEL_COPY_RANGE"}, {"source", source}, {"destination", destination}});
    };
    const auto refused = error("EXCEL_COPY_RANGE requires source:destination");
    // Two pieces go from cell to cell, three take the first two as the source range, and four give
    // two ranges. Blanks are trimmed, and $ and lower case are accepted. One piece, five pieces,
    // an empty piece, a sheet name or a four-letter column are refused. A ||| turns the command
    // into a chain.
    expect_replies({
        {"EXCEL_COPY_RANGE:A1:D1 || r", copy("A1", "D1")},
        {"EXCEL_COPY_RANGE:A1:B2:D1 || r", copy("A1:B2", "D1")},
        {"EXCEL_COPY_RANGE:A1:B2:D1:E2 || r", copy("A1:B2", "D1:E2")},
        {"EXCEL_COPY_RANGE: $A$1 : d10 || r", copy("$A$1", "d10")},
        {"EXCEL_COPY_RANGE:A1 || r", refused},
        {"EXCEL_COPY_RANGE: || r", refused},
        {"EXCEL_COPY_RANGE:A1:B2:C3:D4:E5 || r", refused},
        {"EXCEL_COPY_RANGE:Sales:D1 || r", refused},
        {"EXCEL_COPY_RANGE:A1::D1 || r", refused},
        {"EXCEL_COPY_RANGE:ABCD1:D1 || r", refused},
        {"EXCEL_COPY_RANGE:A1|||B1:C1 || r", chain("EXCEL_COPY_RANGE", "EXCEL_COPY_RANGE:A1|||B1:C1")},
    });
}

TEST(ExcelCommands, ChainsAndBatchesAreKeptWhole) {
    // Any ||| makes a chain that holds the whole input, and EXCEL_BATCH is a chain even when
    // empty. A command word given without a colon has one added before the ||| in the raw input.
    expect_replies({
        {"EXCEL_BOLD:A1:D1|||A5:D5 || r", chain("EXCEL_BOLD", "EXCEL_BOLD:A1:D1|||A5:D5")},
        {"EXCEL_SET_CELL:A1|||B1 || r", chain("EXCEL_SET_CELL", "EXCEL_SET_CELL:A1|||B1")},
        {"EXCEL_BATCH: || r", chain("EXCEL_BATCH", "EXCEL_BATCH:")},
        {"EXCEL_BATCH:EXCEL_BOLD:A1 || r", chain("EXCEL_BATCH", "EXCEL_BATCH:EXCEL_BOLD:A1")},
        {"EXCEL_NEW_WORKBOOK|||EXCEL_NEW_SHEET:Data || r",
         chain("EXCEL_NEW_WORKBOOK", "EXCEL_NEW_WORKBOOK:|||EXCEL_NEW_SHEET:Data")},
    });
}

TEST(ExcelCommands, DefaultsAndRefusal) {
    // The three pipe pieces count as 3 cells, and the two keys of the JSON object below count as
    // 2.
    EXPECT_EQ(
        parsing::parse_excel_type_command("EXCEL_TYPE:A1:Revenue|||B1:2024|||C1:=SUM(B2:B9)", "")->reasoning,
        "Entering data into 3 Excel cells");
    EXPECT_EQ(parsing::parse_excel_type_command(R"(EXCEL_TYPE:{"A1": 1, "B1": 2})", "")->reasoning,
              "Entering data into 2 Excel cells");
    EXPECT_EQ(parsing::parse_excel_applescript_command("EXCEL_SAVE", "")->value().reasoning,
              "Executing Excel command: EXCEL_SAVE");
    EXPECT_EQ(parsing::parse_excel_applescript_command("EXCEL_BOLD:A1|||B1", "")->value().reasoning,
              "Executing chained EXCEL_BOLD commands");
    // EXCEL_TYPE belongs to the cell entry parser, so this parser gives no result for it.
    EXPECT_FALSE(parsing::parse_excel_applescript_command("EXCEL_TYPE:A1:x", "r").has_value());
    EXPECT_TRUE(parsing::contains_excel_command("please EXCEL_UNFREEZE_PANES"));
    // A bare EXCEL_ prefix does not count, and EXCEL_TYPE is not among the words this check finds
    // either.
    EXPECT_FALSE(parsing::contains_excel_command("EXCEL_ EXCEL_TYPE:A1:x"));
}

}  // namespace
