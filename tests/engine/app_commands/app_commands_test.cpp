// The Office command references and which application gets which.
#include "engine/app_commands/app_commands.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <map>
#include <vector>

#include "engine/action_parsing/parse_agent_action.hpp"
#include "engine/app_commands/command_references.hpp"
#include "support/fake_element_resolver.hpp"

namespace {

using namespace engine::app_commands;
using engine::types::ActionType;

// Matching ignores case, and "excel" is checked first, so "Word and Excel Helper" gets the Excel
// reference. "Word" matches only as a whole word, which is why "1Password" and "WordPad Clone" get
// nothing. has_app_specific_commands must agree with whether any text is returned.
TEST(AppCommands, SelectionByApplicationName) {
    struct Case {
        std::string app;
        std::optional<std::string_view> reference;
    };
    const Case cases[] = {
        {"Microsoft Excel", EXCEL_COMMAND_REFERENCE},
        {"excel", EXCEL_COMMAND_REFERENCE},
        {"Word and Excel Helper", EXCEL_COMMAND_REFERENCE},
        {"Microsoft Word", WORD_COMMAND_REFERENCE},
        {"Word", WORD_COMMAND_REFERENCE},
        {"1Password", std::nullopt},
        {"WordPad Clone", std::nullopt},
        {"Safari", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto text = get_app_specific_commands(c.app);
        EXPECT_EQ(text.has_value(), c.reference.has_value()) << c.app;
        EXPECT_EQ(has_app_specific_commands(c.app), c.reference.has_value()) << c.app;
        if (text && c.reference) { EXPECT_EQ(*text, *c.reference) << c.app; }
    }
}

// Headings in order, each set between two rule lines unless listed as bare.
void expect_headings(std::string_view text, const std::vector<std::string>& ruled,
                     const std::vector<std::string>& bare) {
    // Each ruled heading must sit between two rule lines, and each search starts where the
    // previous heading was found, which enforces their order. Bare headings are then searched
    // after the last ruled one, each on its own line.
    const std::string rule_line = "────────────────────────────";
    std::size_t at = 0;
    for (const auto& heading : ruled) {
        const auto found = text.find(rule_line + "\n" + heading + "\n" + rule_line + "\n", at);
        ASSERT_NE(found, std::string_view::npos) << heading;
        at = found;
    }
    for (const auto& heading : bare) {
        const auto found = text.find("\n" + heading + "\n", at);
        ASSERT_NE(found, std::string_view::npos) << heading;
        at = found;
    }
    EXPECT_TRUE(text.starts_with("\n" + rule_line + "\n"));
    EXPECT_TRUE(text.ends_with("\n" + rule_line + "\n"));
}

// Both references are checked for heading order, for a shared limit on formatting actions, and for
// key phrases of their own.
TEST(AppCommands, ReferenceHeadings) {
    expect_headings(
        EXCEL_COMMAND_REFERENCE,
        {"# EXCEL-SPECIFIC COMMANDS (macOS)", "## CELL DATA ENTRY - USE EXCEL_TYPE FOR EVERYTHING!",
         "## SHEET MANAGEMENT", "## FORMATTING", "## VIEW", "## WORKBOOK MANAGEMENT",
         "## DOCUMENT OPERATIONS", "## DATA RETRIEVAL & INSPECTION (stores in MEMORY)"},
        {"### 📋 WORKFLOW FOR ENTERING DATA INTO EXISTING SPREADSHEET:", "## GETTING STARTED",
         "## 📋 PROFESSIONAL EXCEL GUIDELINES", "### Spreadsheet Layout", "### Financial Model Structure",
         "### Date & Time Headers", "### Number Formatting", "### Professional Standards",
         "### Formula Best Practices"});
    expect_headings(WORD_COMMAND_REFERENCE,
                    {"# WORD-SPECIFIC COMMANDS (macOS)",
                     "## SELECTION COMMANDS (use these FIRST before formatting)", "## DOCUMENT COMMANDS"},
                    {"## 📋 PROFESSIONAL WORD GUIDELINES", "### Document Setup", "### Text Formatting",
                     "### Content Organization", "### Find & Replace Tips"});
    for (auto text : {EXCEL_COMMAND_REFERENCE, WORD_COMMAND_REFERENCE})
        EXPECT_NE(
            text.find("DO NOT SPEND MORE THAN 10-15 ACTIONS ON FORMATTING - FORMAT WELL ENOUGH AND MOVE ON"),
            std::string_view::npos);
    for (auto phrase :
         {"MORE RELIABLE than clicking UI elements",
          "⚡ ENTER ALL DATA IN ONE COMMAND. Do NOT split across multiple turns.",
          "EXCEL_TYPE:<cell>:<value>[|||<cell>:<value>...]",
          "🚀 **DO YOUR WHOLE FORMATTING PASS IN ONE TURN.**",
          "**EXCEL_NEW_WORKBOOK** ⚠️ DESTRUCTIVE — USE AT MOST ONCE PER AUTOMATION",
          "Saves the active workbook to the Vestrel directory (~/Vestrel/)",
          "ONLY a filename, NOT a full path",
          "After that, trust your commands — do NOT re-check the sheet state after every action.",
          "currency, currency0, percent, percent0, percent1, number, number0, number1, date, text, general",
          "all, outline, top, bottom, left, right, none"})
        EXPECT_NE(EXCEL_COMMAND_REFERENCE.find(phrase), std::string_view::npos) << phrase;
    for (auto phrase :
         {"## ::: CHAINING (supported for INSERT commands only)",
          "## ⚠️ FORMATTING WORKFLOW (IMPORTANT!)", "**WORD_FIND_REPLACE:<find>:<replace>**",
          "**WORD_DELETE**", "**WORD_MOVE_AFTER_TEXT:<text>**", "**WORD_INSERT_TABLE:<rows>:<cols>**",
          "**WORD_GET_TEXT**", "**WORD_GET_WORD_COUNT**", "**WORD_GET_DOCUMENT_INFO**"})
        EXPECT_NE(WORD_COMMAND_REFERENCE.find(phrase), std::string_view::npos) << phrase;
}

// A value for each argument name a signature shows.
std::string with_sample_values(std::string signature) {
    // The placeholder names include their angle brackets, so replacing one cannot touch part of
    // another.
    static const std::map<std::string, std::string> samples{
        {"<range>", "A1:D1"},     {"<cell>", "B2"},          {"<value>", "42"},      {"<format>", "currency"},
        {"<font_name>", "Arial"}, {"<font>", "Calibri"},     {"<size>", "12"},       {"<color>", "red"},
        {"<style>", "all"},       {"<alignment>", "center"}, {"<column>", "B"},      {"<width>", "14"},
        {"<row>", "1"},           {"<height>", "20"},        {"<source>", "A1"},     {"<destination>", "C1"},
        {"<sheet_name>", "Data"}, {"<old_name>", "Sheet1"},  {"<new_name>", "Data"}, {"<filename>", "a.xlsx"},
        {"<path>", "~/a.xlsx"},   {"<text>", "Hello"},       {"<find>", "old"},      {"<replace>", "new"},
        {"<rows>", "3"},          {"<cols>", "4"},           {"<number>", "2"},      {"<start_text>", "From"},
        {"<end_text>", "To"},
    };
    // Each search restarts from the beginning of the signature, which works because no sample
    // value contains a placeholder.
    for (const auto& [name, value] : samples) {
        for (auto at = signature.find(name); at != std::string::npos; at = signature.find(name))
            signature.replace(at, name.size(), value);
    }
    // Any "<" left over means a placeholder in the reference has no sample value here.
    EXPECT_EQ(signature.find('<'), std::string::npos) << "no sample for an argument of " << signature;
    return signature;
}

void expect_every_command_parses(std::string_view reference, ActionType office_type, std::size_t least) {
    // One resolver is shared by every parse in this check.
    auto resolver = test_support::FakeElementResolver::numbered(0, "Microsoft Office");
    std::size_t parsed = 0;
    re2::StringPiece input(reference.data(), reference.size());
    std::string signature;
    // Matches a bold EXCEL_ or WORD_ command name, optionally followed by a colon and arguments,
    // up to the next asterisk. The capture is the signature without the asterisks.
    static const re2::RE2 bold(R"(\*\*((?:EXCEL|WORD)_[A-Z_]+(?::[^*]*)?)\*\*)");
    // FindAndConsume moves the input past each match, so every bold signature is parsed once, in
    // order.
    while (re2::RE2::FindAndConsume(&input, bold, &signature)) {
        const auto action = engine::action_parsing::parse_agent_action(
            with_sample_values(signature) + " || sample", resolver);
        ASSERT_TRUE(action.has_value()) << signature << ": " << action.error();
        EXPECT_EQ(action->action_type, office_type) << signature;
        ++parsed;
    }
    std::size_t examples = 0;
    // Walks the reference line by line, and a final line without a newline still counts.
    for (std::string_view rest = reference; !rest.empty();) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!line.starts_with("Example: ")) continue;
        // 9 is the length of "Example: ".
        const auto reply = line.substr(9);
        const auto action = engine::action_parsing::parse_agent_action(reply, resolver);
        ASSERT_TRUE(action.has_value()) << reply << ": " << action.error();
        // A space in the reasoning shows the example carries its own multi-word reasoning rather
        // than a single token.
        EXPECT_NE(action->reasoning.find(' '), std::string::npos) << "the example's own reasoning: " << reply;
        ++examples;
    }
    // The minimums make sure an empty reference, or a changed bold format, cannot pass by matching
    // nothing.
    EXPECT_GE(parsed, least);
    EXPECT_GE(examples, least);
}

TEST(AppCommands, EverySignatureAndExampleParses) {
    expect_every_command_parses(EXCEL_COMMAND_REFERENCE, ActionType::ExcelCommand, 30);
    expect_every_command_parses(WORD_COMMAND_REFERENCE, ActionType::WordCommand, 15);
}

}  // namespace
