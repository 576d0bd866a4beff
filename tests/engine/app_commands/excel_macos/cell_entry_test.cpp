// Cell entry: the cells read from JSON or pairs, typed, and handed to one
// constant script as (kind, cell, value) triples.
#include "engine/app_commands/excel_macos/cell_entry.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app_commands/script_arguments.hpp"
#include "core/log.hpp"
#include "support/log_capture.hpp"
#include "support/script_recorder.hpp"

namespace {

using namespace engine::app_commands::excel_macos;
using Strings = std::vector<std::string>;

// Finite decimals come out without exponent, leading zeros, trailing zeros or plus sign, so
// "1.5e-7" gives "0.00000015" and "-0" gives "0". Infinity, NaN, hex, overflow, thousands
// separators, units, a lone dot and empty text yield no number.
TEST(CellEntry, PlainNumbers) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"3.0", "3"},
        {"1e3", "1000"},
        {"007", "7"},
        {"1e20", "100000000000000000000"},
        {"-2.50", "-2.5"},
        {"+4", "4"},
        {".5", "0.5"},
        {"0.1", "0.1"},
        {"1.5e-7", "0.00000015"},
        {"-0", "0"},
        {"123456789012345.5", "123456789012345.5"},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x1A", std::nullopt},
        {"1e999", std::nullopt},
        {"1,000", std::nullopt},
        {"10kg", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(plain_number(text), number) << text;
}

// nlohmann's default object keeps keys sorted as strings, so A10 comes before A2. JSON null
// becomes an empty value, true becomes "TRUE", an array becomes its compact JSON text, and a
// leading "=" makes a formula. In pair form, "|||" separates entries and values are trimmed, so
// quotes or blanks give an empty value and backslashes stay. When ":::" is present it separates
// the entries, and "|||" stays inside a value. An entry without a colon is skipped.
TEST(CellEntry, TriplesInOrder) {
    const std::pair<std::string, Strings> cases[] = {
        {R"({"A2":1,"A10":"x","B1":null,"C1":true})",
         {"text", "A10", "x", "number", "A2", "1", "empty", "B1", "", "text", "C1", "TRUE"}},
        {R"json( {"A1": 3.0, "B1": [1, 2], "C1": "=SUM(A1:A2)", "D1": "He said \"hi\""} )json",
         {"number", "A1", "3", "text", "B1", "[1,2]", "formula", "C1", "=SUM(A1:A2)", "text", "D1",
          "He said \"hi\""}},
        {"A1: 5|||B1:=SUM(B2:B9)|||C1:''|||D1:\"\"|||E1:  |||F1:a\\b",
         {"number", "A1", "5", "formula", "B1", "=SUM(B2:B9)", "empty", "C1", "", "empty", "D1", "", "empty",
          "E1", "", "text", "F1", "a\\b"}},
        {"A1:x|||y:::B1:z", {"text", "A1", "x|||y", "text", "B1", "z"}},
        {"no colon|||A1:1", {"number", "A1", "1"}},
    };
    for (const auto& [data, arguments] : cases) {
        test_support::ScriptRecorder scripts;
        // An empty reply makes every recorded script call succeed. Two calls are expected: the
        // entry itself and the follow-up that reads the workbook.
        scripts.reply = std::string("");
        ASSERT_TRUE(enter_cell_data(scripts, data).has_value()) << data;
        ASSERT_EQ(scripts.calls.size(), 2u);
        EXPECT_EQ(scripts.calls[0].arguments, arguments) << data;
    }
}

// Every hostile value travels only as an argument while the script text stays identical, so no
// value becomes part of the script source. A value of "\n" arrives trimmed to empty, and the
// script steps through its arguments three at a time.
TEST(CellEntry, TheScriptIsTheSameForEveryValue) {
    std::optional<std::string> script;
    for (const auto& value : office_test::kHostileValues) {
        test_support::ScriptRecorder scripts;
        const auto data = nlohmann::json{{"A1", value}}.dump();
        ASSERT_TRUE(enter_cell_data(scripts, data).has_value());
        if (!script) script = scripts.calls[0].script;
        EXPECT_EQ(scripts.calls[0].script, *script);
        const auto trimmed = std::string(value == "\n" ? "" : value);
        EXPECT_EQ(scripts.calls[0].arguments.back(), trimmed);
    }
    EXPECT_NE(script->find("repeat with i from 1 to (count of argv) by 3"), std::string::npos);
}

// Each refusal is returned before any script runs. Bad JSON errors begin with the fixed prefix
// shown, and cell references containing a quote or a sheet name are rejected.
TEST(CellEntry, RefusalsRunNothing) {
    const std::pair<std::string, std::string> cases[] = {
        {"no colon|||none", "No cell data to enter"},
        {"", "No cell data to enter"},
        {"{\"A1\": ", "Failed to parse JSON cell data: "},
        {"{not json}", "Failed to parse JSON cell data: "},
        {"A1\":5", "Invalid cell reference in cell data: 'A1\"'"},
        {R"({"Sheet1!A1": 5})", "Invalid cell reference in cell data: 'Sheet1!A1'"},
    };
    for (const auto& [data, error] : cases) {
        test_support::ScriptRecorder scripts;
        const auto entered = enter_cell_data(scripts, data);
        ASSERT_FALSE(entered.has_value()) << data;
        EXPECT_TRUE(entered.error().starts_with(error)) << entered.error();
        EXPECT_TRUE(scripts.calls.empty()) << data;
    }
    // Only text that opens with a brace is read as JSON.
    EXPECT_EQ(read_cell_data(" [1] ").value().size(), 0u);
}

// The reply adds the follow-up script's output on a new line, and a failed follow-up is simply
// left out. A failed entry script becomes an error with the "Failed to enter Excel data: " prefix.
// The log records only the byte count, 22 for "A1:secret-value|||B1:2", and never the values
// themselves.
TEST(CellEntry, ReplyAndLogs) {
    test_support::LogCapture log(core::logger_for("Vestrel::engine::app_commands::excel_macos"));
    test_support::ScriptRecorder scripts;
    scripts.replies = {std::string("done"), std::string("Workbook 'Q3' has sheets: [Data]")};
    EXPECT_EQ(enter_cell_data(scripts, "A1:secret-value|||B1:2"),
              core::Result<std::string>("Entered data into 2 cells\nWorkbook 'Q3' has sheets: [Data]"));
    scripts.replies = {std::string("done"), core::fail("no workbook")};
    EXPECT_EQ(enter_cell_data(scripts, "A1:1"), core::Result<std::string>("Entered data into 1 cells"));
    scripts.replies = {core::fail("Excel is busy")};
    EXPECT_EQ(enter_cell_data(scripts, "A1:1").error(), "Failed to enter Excel data: Excel is busy");
    EXPECT_TRUE(log.contains("info Entering data into Excel cells: 22 bytes of cell data"));
    EXPECT_TRUE(log.contains("error Failed to execute AppleScript for Excel: Excel is busy"));
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("secret-value"), std::string::npos) << line;

    // With the platform's own script runner, the test expects the not-available error.
    EXPECT_EQ(enter_cell_data(platform::script::current(), "A1:1").error(),
              "Failed to enter Excel data: AppleScript is not available on this platform");
}

}  // namespace
