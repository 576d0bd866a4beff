// Typed texts and cell data become their lengths wherever their commands stand:
// in replies, reasonings, history labels and errors.

#include "engine/action_parsing/typed_text_masks.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/typed_secrets.hpp"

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
        {"WAIT:1 || settle", "WAIT:1 || settle"},
        // The model may write the keyword in any case: the text is typed text still.
        {"type:3:hunter2 || lower", "type:3:[7 chars] || lower"},
        {"Now Type:3:pw", "Now Type:3:[2 chars]"},
        // Many commands on one line without a separator: each masks to the line's end.
        {"x TYPE:1:a TYPE:2:b\nTYPE:3:c || d", "x TYPE:1:[10 chars]\nTYPE:3:[1 chars] || d"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(loggable_text(text), shown) << text;
}

TEST(TypedTextMasks, LogLinesShowCellDataAndTypedTextsAsLengths) {
    const std::pair<std::string, std::string> cases[] = {
        {"Executing: TYPE:2:Jane Doe", "Executing: TYPE:2:[8 chars]"},
        {"TYPE:2 TextField:User name:Jane Doe", "TYPE:2 TextField:[18 chars]"},
        {"TYPE_MULTI:2:Jane|||Doe", "TYPE_MULTI:2:[10 chars]"},
        {"type_multi:2:Jane", "type_multi:2:[4 chars]"},
        {"EXCEL_TYPE:{\"A1\": \"x\",\n\"B1\": \"y\"} || two cells", "EXCEL_TYPE:[22 chars] || two cells"},
        {"EXCEL_TYPE:A1:7 || cells", "EXCEL_TYPE:[4 chars] || cells"},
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
}

// The JSON form of an action carries typed text and cell data under its keys; a
// reply cut off inside the string still hides all of it.
TEST(TypedTextMasks, JsonStringsOfTypedTextAndCellDataBecomeTheirLengths) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"action_type": "TypeText", "parameters": {"text": "hunter2"}, "reasoning": "pw"})",
         R"({"action_type": "TypeText", "parameters": {"text": "[7 chars]"}, "reasoning": "pw"})"},
        {R"({"parameters":{"text" : "a\"b\\"}})", R"({"parameters":{"text" : "[6 chars]"}})"},
        {R"({"parameters": {"cell_data": "A1:9", "value": "x", "raw_input": "EXCEL_BOLD:A1"}})",
         R"({"parameters": {"cell_data": "[4 chars]", "value": "[1 chars]", "raw_input": "[13 chars]"}})"},
        {R"({"action_type": "TypeText", "parameters": {"text": "hunte)",
         R"({"action_type": "TypeText", "parameters": {"text": "[5 chars])"},
        {R"({"text": 5, "value": null, "reasoning": "the text"})",
         R"({"text": 5, "value": null, "reasoning": "the text"})"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(loggable_text(text), shown) << text;
}

// An error quotes a masked reply, and its log line masks the error again: the
// lengths stay those of the typed texts.
TEST(TypedTextMasks, MaskingTwiceKeepsTheLengths) {
    for (const std::string text : {"TYPE:3:hello || greet", "TYPE:3:[secure text, 9 chars] || sign in",
                                   "EXCEL_TYPE:A1:7", R"({"text": "hunter2"})", "TYPE:2:a:::3:bc"}) {
        const std::string once = loggable_text(text);
        EXPECT_EQ(loggable_text(once), once) << text;
    }
    EXPECT_EQ(loggable_text("TYPE:3:[abc chars]"), "TYPE:3:[11 chars]") << "only a mask's own form is kept";
}

// The echo masks before it cuts: where the cut falls inside a typed text, none of
// it shows, and the echo names the length of the whole text.
TEST(TypedTextMasks, AnEchoIsMaskedBeforeItIsCutAndNamesTheWholeLength) {
    const std::string secret(3000, 's');
    const std::string prose(1990, 'p');
    const struct {
        std::string text;
        std::string starts;
        bool cut;
    } cases[] = {
        {prose + " TYPE:3:" + secret + " || typed", prose + " TYPE:3:", true},
        {"TYPE:3:" + secret + " || typed", "TYPE:3:[3000 chars] || typed", false},
        {"TYPE:3:pw || " + prose + prose, "TYPE:3:[2 chars] || ppp", true},
        {"short TYPE:3:pw", "short TYPE:3:[2 chars]", false},
    };
    for (const auto& [text, starts, cut] : cases) {
        const std::string echo = loggable_echo(text);
        EXPECT_TRUE(echo.starts_with(starts)) << echo.substr(0, 100);
        EXPECT_EQ(echo.find("ss"), std::string::npos);
        EXPECT_EQ(echo.ends_with(fmt::format("... [{} bytes in all]", text.size())), cut) << echo.substr(1900);
        EXPECT_LE(echo.size(), core::text_cut::kEchoBytes + 40);
    }
    EXPECT_EQ(loggable_echo_of("TYPE:3:[secure text, 9 chars]", 5'000'000, 10),
              "TYPE:3:[se... [5000000 bytes in all]");
}

// A secret typed earlier in the run is masked in the whole text before the
// cut: prose that repeats it across the cut keeps no first part of it.
TEST(TypedTextMasks, AnEchoMasksTheRunsTypedSecretsBeforeTheCut) {
    const std::string secret = "Pw-straddles-4412";
    core::typed_secrets::forget_all();
    core::typed_secrets::remember(std::vector<std::string>{secret});
    const std::string text = std::string(core::text_cut::kEchoBytes - 6, '.') + " " + secret + " again";
    const std::string echo = loggable_echo(text);
    core::typed_secrets::forget_all();
    EXPECT_EQ(echo.find("Pw-st"), std::string::npos) << echo.substr(1900);
    EXPECT_TRUE(echo.ends_with(fmt::format("... [{} bytes in all]", text.size()))) << echo.substr(1900);
}

// Errors quote reply pieces as their lengths or as short masked echoes.
TEST(TypedTextMasks, ErrorsQuoteAPieceAsItsLengthOrAShortEcho) {
    EXPECT_EQ(text_as_length("hunter2"), "[7 chars]");
    const std::string long_reply = "TYPE:3:pw " + std::string(5000, 'x');
    const std::string quoted = quoted_in_error(long_reply);
    EXPECT_EQ(quoted, "TYPE:3:[5003 chars]");
    const std::string prose(5000, 'x');
    EXPECT_EQ(quoted_in_error(prose), std::string(kQuotedBytes, 'x') + "... [5000 bytes in all]");
}

}  // namespace
