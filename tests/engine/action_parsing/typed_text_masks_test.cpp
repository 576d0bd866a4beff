// Typed texts and cell data become their lengths wherever their commands stand:
// in replies, reasonings, history labels and errors.

#include "engine/action_parsing/typed_text_masks.hpp"

#include <gtest/gtest.h>

namespace {

using namespace engine::action_parsing;

TEST(TypedTextMasks, TypedTextsBecomeTheirLengthsWhereverTheCommandStands) {
    const std::pair<std::string, std::string> cases[] = {
        {"TYPE:3:hello || greet", "TYPE:3:[5 chars] || greet"},
        {"TYPE:3:a || b:::4:secret || two fields", "TYPE:3:[6 chars]:::4:[6 chars] || two fields"},
        {"TYPE:3:ab:::4:c:d || two", "TYPE:3:[2 chars]:::4:[3 chars] || two"},
        {"Let me type.\nTYPE:3:pw || in the box\nthanks",
         "Let me type.\nTYPE:3:[2 chars] || in the box\nthanks"},
        {"TYPE:hello", "TYPE:[5 chars]"},
        {"I will enter TYPE:3:pw now", "I will enter TYPE:3:[6 chars]"},
        {"Response: 'TYPE:3:pw'. Error: x\nnext", "Response: 'TYPE:3:[13 chars]\nnext"},
        {"CLICK:3 || TYPE:3:x", "CLICK:3 || TYPE:3:[1 chars]"},
        {"EXCEL_TYPE:A1:7 || cells", "EXCEL_TYPE:A1:[1 chars] || cells"},
        {"WAIT:1 || settle", "WAIT:1 || settle"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(without_typed_texts(text), shown) << text;
}

// Echoes keep everything but TYPE texts; log lines lose cell data as well.
TEST(TypedTextMasks, LogLinesShowCellDataAndTypedTextsAsLengths) {
    const std::pair<std::string, std::string> cases[] = {
        {"TYPE:3:hello || greet", "TYPE:3:[5 chars] || greet"},
        {"Executing: TYPE:2:Jane Doe", "Executing: TYPE:2:[8 chars]"},
        {"TYPE:2 TextField:User name:Jane Doe", "TYPE:2 TextField:[18 chars]"},
        {"TYPE_MULTI:2:Jane|||Doe", "TYPE_MULTI:2:[10 chars]"},
        {"EXCEL_TYPE:{\"A1\": \"x\",\n\"B1\": \"y\"} || two cells", "EXCEL_TYPE:[22 chars] || two cells"},
        {"Executing: EXCEL_TYPE:A1:Salary", "Executing: EXCEL_TYPE:[9 chars]"},
        {"EXCEL_SET_CELL:A1:Salary 5000 || set", "EXCEL_SET_CELL:A1:[11 chars] || set"},
        {"EXCEL_SET_FORMULA:C1:=A1*2", "EXCEL_SET_FORMULA:C1:[5 chars]"},
        {"EXCEL_SET_CELL:A1:x|||B1:yy|||excel_set_formula:C1:=1|||EXCEL_BOLD:A1:C1|||D1:z",
         "EXCEL_SET_CELL:A1:[1 chars]|||B1:[2 chars]|||excel_set_formula:C1:[2 "
         "chars]|||EXCEL_BOLD:A1:C1|||D1:z"},
        {"EXCEL_BOLD:A1|||excel_set_cell:B2:v:w", "EXCEL_BOLD:A1|||excel_set_cell:B2:[3 chars]"},
        {"EXCEL_SET_CELL:A1:one\nEXCEL_SET_CELL:A2:three",
         "EXCEL_SET_CELL:A1:[3 chars]\nEXCEL_SET_CELL:A2:[5 chars]"},
        {"EXCEL_SET_CELL:B2", "EXCEL_SET_CELL:B2"},
        {"EXCEL_SET_COLUMN_WIDTH:A:20 || wider", "EXCEL_SET_COLUMN_WIDTH:A:20 || wider"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(loggable_text(text), shown) << text;
    EXPECT_EQ(without_typed_texts("EXCEL_SET_CELL:A1:kept for the model"),
              "EXCEL_SET_CELL:A1:kept for the model");
}

}  // namespace
