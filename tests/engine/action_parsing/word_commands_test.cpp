/*
 * Checks how a Word reply of the form "COMMAND:arguments || reasoning" becomes a WordCommand
 * action with named parameters, an argument error, or a non-command. It also checks that replies
 * joined by ":::" are kept whole as chains, and covers the default reasoning texts and the
 * embedded-command check. The helpers word and word_chain build the expected values through the
 * reply_cases helpers action and office_chain. expect_replies then compares each reply with its
 * expectation.
 */
#include "engine/action_parsing/word_commands.hpp"

#include <gtest/gtest.h>

#include "reply_cases.hpp"

namespace {

using namespace reply_cases;
namespace parsing = engine::action_parsing;

// Expected single Word action: the application is "Microsoft Word", there is no element (none),
// and the reasoning defaults to "r" to match the " || r" suffix used by every case.
ParsedAction word(Parameters parameters, std::string reasoning = "r") {
    return action(ActionType::WordCommand, "Microsoft Word", none, std::move(parameters),
                  std::move(reasoning));
}

// Expected chained action, holding the first command name and the raw input as it stood before the
// " || " reasoning.
ParsedAction word_chain(std::string command, std::string raw_input) {
    return office_chain(ActionType::WordCommand, std::move(command), std::move(raw_input));
}

TEST(WordCommands, ArgumentsByCommand) {
    // Arguments split at the first colon only, so "a:b:c" gives find "a" and replace "b:c". An
    // empty find is accepted, but a single argument is refused. A heading size is trimmed (" 12.5
    // " gives "12.5") while the heading text keeps its leading space. Empty text is allowed for
    // WORD_INSERT_PARAGRAPH but refused for WORD_INSERT_TEXT and WORD_INSERT_AT_END. The reasoning
    // is cut at the last " || ", so "a || b || r" keeps "a || b" as text. A lowercase prefix is
    // not a command at all.
    expect_replies({
        {"WORD_FIND_REPLACE:old text:new text || r",
         word({{"command", "WORD_FIND_REPLACE"}, {"find", "old text"}, {"replace", "new text"}})},
        {"WORD_FIND_REPLACE:a:b:c || r",
         word({{"command", "WORD_FIND_REPLACE"}, {"find", "a"}, {"replace", "b:c"}})},
        {"WORD_FIND_REPLACE::gone || r",
         word({{"command", "WORD_FIND_REPLACE"}, {"find", ""}, {"replace", "gone"}})},
        {"WORD_FIND_REPLACE:abc || r", error("WORD_FIND_REPLACE requires find_text:replace_text")},
        {"WORD_INSERT_HEADING:14:Section Title || r",
         word({{"command", "WORD_INSERT_HEADING"}, {"size", "14"}, {"text", "Section Title"}})},
        {"WORD_INSERT_HEADING: 12.5 : Spaced || r",
         word({{"command", "WORD_INSERT_HEADING"}, {"size", "12.5"}, {"text", " Spaced"}})},
        {"WORD_INSERT_HEADING:big:Title || r", error("WORD_INSERT_HEADING size must be numeric, got 'big'")},
        {"WORD_INSERT_HEADING:14: || r",
         error("WORD_INSERT_HEADING requires size:text (e.g. WORD_INSERT_HEADING:14:Section Title)")},
        {"WORD_INSERT_HEADING:Title || r",
         error("WORD_INSERT_HEADING requires size:text (e.g. WORD_INSERT_HEADING:14:Section Title)")},
        {"WORD_INSERT_PARAGRAPH: || r", word({{"command", "WORD_INSERT_PARAGRAPH"}, {"text", ""}})},
        {"WORD_INSERT_TEXT:line one\nline two || r",
         word({{"command", "WORD_INSERT_TEXT"}, {"text", "line one\nline two"}})},
        {"WORD_INSERT_TEXT:a || b || r", word({{"command", "WORD_INSERT_TEXT"}, {"text", "a || b"}})},
        {"WORD_INSERT_TEXT: || r", error("WORD_INSERT_TEXT requires text")},
        {"WORD_OPEN:/tmp/report.docx || r",
         word({{"command", "WORD_OPEN"}, {"filepath", "/tmp/report.docx"}})},
        {"WORD_OPEN: || r", error("WORD_OPEN requires a file path")},
        {"WORD_SET_FONT_SIZE:12 || r", word({{"command", "WORD_SET_FONT_SIZE"}, {"size", "12"}})},
        {"WORD_SET_FONT:Georgia || r", word({{"command", "WORD_SET_FONT"}, {"font", "Georgia"}})},
        {"WORD_ALIGN: || r", error("WORD_ALIGN requires an alignment (left, center, right, justify)")},
        {"WORD_INSERT_TABLE:3:4 || r",
         word({{"command", "WORD_INSERT_TABLE"}, {"rows", "3"}, {"cols", "4"}})},
        {"WORD_INSERT_TABLE:3 || r", error("WORD_INSERT_TABLE requires rows:cols")},
        {"WORD_SELECT_BETWEEN:Intro:End || r",
         word({{"command", "WORD_SELECT_BETWEEN"}, {"start_text", "Intro"}, {"end_text", "End"}})},
        {"WORD_SELECT_PARAGRAPH:2 || r", word({{"command", "WORD_SELECT_PARAGRAPH"}, {"paragraph", "2"}})},
        {"WORD_SELECT_TABLE: || r", error("WORD_SELECT_TABLE requires a table number")},
        {"WORD_SET_CURSOR:end || r", word({{"command", "WORD_SET_CURSOR"}, {"position", "end"}})},
        {"WORD_INSERT_AFTER:Intro:New text || r",
         word({{"command", "WORD_INSERT_AFTER"}, {"search", "Intro"}, {"text", "New text"}})},
        {"WORD_INSERT_BEFORE:Intro || r", error("WORD_INSERT_BEFORE requires search_text:insert_text")},
        {"WORD_INSERT_AT_END: || r", error("WORD_INSERT_AT_END requires text")},
        {"WORD_BOLD and more || r", word({{"command", "WORD_BOLD"}})},
        // The earlier, shorter entry takes the longer command.
        {"WORD_GET_SELECTION_FORMAT || r", word({{"command", "WORD_GET_SELECTION"}})},
        {"word_bold || r", not_a_command("word_bold || r")},
    });
}

// A ":::" anywhere makes the whole raw text a chain under the first command's name, even when that
// command's own arguments would be refused, as the heading size "big" shows.
TEST(WordCommands, ChainsAreKeptWhole) {
    expect_replies({
        {"WORD_INSERT_TEXT:First:::WORD_INSERT_TEXT:Second || r",
         word_chain("WORD_INSERT_TEXT", "WORD_INSERT_TEXT:First:::WORD_INSERT_TEXT:Second")},
        {"WORD_BOLD:::WORD_ITALIC || r", word_chain("WORD_BOLD", "WORD_BOLD::::WORD_ITALIC")},
        {"WORD_INSERT_HEADING:big:::x || r", word_chain("WORD_INSERT_HEADING", "WORD_INSERT_HEADING:big:::x")},
    });
}

// With empty reasoning a default text is used, and for a chain it names the first command.
// "WORDS_BOLD" is not recognised, so no result is given. The embedded check finds a command inside
// text followed by punctuation, but the bare prefix "WORD_" does not count.
TEST(WordCommands, DefaultsAndRefusal) {
    EXPECT_EQ(parsing::parse_word_applescript_command("WORD_BOLD", "")->value().reasoning,
              "Executing Word command: WORD_BOLD");
    EXPECT_EQ(parsing::parse_word_applescript_command("WORD_BOLD:::WORD_ITALIC", "")->value().reasoning,
              "Executing chained WORD_BOLD commands");
    EXPECT_FALSE(parsing::parse_word_applescript_command("WORDS_BOLD", "r").has_value());
    EXPECT_TRUE(parsing::contains_word_command("then WORD_UNBOLD!"));
    EXPECT_FALSE(parsing::contains_word_command("WORD_"));
}

}  // namespace
