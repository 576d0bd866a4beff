/*
 * Parses Word commands against a table of 39 rules, each with a keyword, the shape of its
 * argument, the parameter keys and the text that says what the argument needs. match_command picks
 * a rule. Arguments holding ":::" go to chain_action. WORD_INSERT_HEADING, the only Own shape, has
 * its own parser, and every other rule goes through shaped_parameters. office_action then builds
 * the Word action. WORD_COMMAND_NAMES is derived from the same table at compile time, so the names
 * and the rules cannot drift apart.
 */
#include "engine/action_parsing/word_commands.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "engine/action_parsing/command_text.hpp"
#include "engine/action_parsing/name_table.hpp"
#include "engine/action_parsing/office_command.hpp"
#include "engine/action_parsing/typed_text_masks.hpp"

namespace engine::action_parsing {
namespace {

using core::utf8::trim;
using enum ArgumentShape;

// "WORD_GET_SELECTION" stands before "WORD_GET_SELECTION_FORMAT" and takes it.
constexpr std::array<CommandRule, 39> kWordRules = {{
    {"WORD_NEW_DOCUMENT"},
    {"WORD_OPEN:", Whole, {"filepath"}, "a file path"},
    {"WORD_CLOSE"},
    {"WORD_INSERT_TEXT:", Whole, {"text"}, "text"},
    {"WORD_INSERT_PARAGRAPH:", WholeOrEmpty, {"text"}},
    {"WORD_INSERT_HEADING:", Own, {"size", "text"}, "size:text (e.g. WORD_INSERT_HEADING:14:Section Title)"},
    {"WORD_FIND_REPLACE:", Split, {"find", "replace"}, "find_text:replace_text"},
    {"WORD_DELETE"},
    {"WORD_SET_FONT:", Whole, {"font"}, "a font name"},
    {"WORD_SET_FONT_SIZE:", Whole, {"size"}, "a size"},
    {"WORD_BOLD"},
    {"WORD_ITALIC"},
    {"WORD_UNDERLINE"},
    {"WORD_ALIGN:", Whole, {"alignment"}, "an alignment (left, center, right, justify)"},
    {"WORD_INSERT_TABLE:", Split, {"rows", "cols"}, "rows:cols"},
    {"WORD_GET_TEXT"},
    {"WORD_GET_SELECTION"},
    {"WORD_GET_FORMATTING"},
    {"WORD_GET_SELECTION_FORMAT"},
    {"WORD_GET_WORD_COUNT"},
    {"WORD_GET_DOCUMENT_INFO"},
    {"WORD_SELECT_ALL"},
    {"WORD_SELECT_TEXT:", Whole, {"text"}, "text to find"},
    {"WORD_SELECT_PARAGRAPH:", Whole, {"paragraph"}, "a paragraph number"},
    {"WORD_SELECT_BETWEEN:", Split, {"start_text", "end_text"}, "start_text:end_text"},
    {"WORD_SELECT_TABLE:", Whole, {"number"}, "a table number"},
    {"WORD_MOVE_AFTER_TEXT:", Whole, {"text"}, "text to find"},
    {"WORD_DESELECT"},
    {"WORD_RESET_FORMATTING"},
    {"WORD_UNBOLD"},
    {"WORD_UNITALIC"},
    {"WORD_UNUNDERLINE"},
    {"WORD_GOTO_START"},
    {"WORD_GOTO_END"},
    {"WORD_SET_CURSOR:", Whole, {"position"}, "a position"},
    {"WORD_INSERT_AT_START:", Whole, {"text"}, "text"},
    {"WORD_INSERT_AT_END:", Whole, {"text"}, "text"},
    {"WORD_INSERT_AFTER:", Split, {"search", "text"}, "search_text:insert_text"},
    {"WORD_INSERT_BEFORE:", Split, {"search", "text"}, "search_text:insert_text"},
}};

constexpr std::string_view kWordFamily = "WORD_";
constexpr OfficeLanguage kWord{types::ActionType::WordCommand, "Microsoft Word", "Word", kWordRules};

// Accepts one leading '+', which from_chars rejects, and then requires the whole text to parse as
// a finite double: "14", "+12.5" and "1e2" pass, while "14pt", "", "++1", "inf" and "nan" fail.
bool is_decimal_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
}

// "14:Section Title": a numeric size and the text as written after the colon.
core::Result<Parameters> heading_parameters(const MatchedCommand& command) {
    // Splits at the first colon, so "14:Part 2: Intro" gives size "14" and the text "Part 2:
    // Intro", which is stored untrimmed; an empty size or text gives the rule's requirement error.
    const auto parts = split_first(command.arguments, ":");
    if (!parts || trim(parts->before).empty() || trim(parts->after).empty())
        return core::fail(requirement_error(command));
    const auto size = trim(parts->before);
    if (!is_decimal_number(size))
        return core::fail(fmt::format("WORD_INSERT_HEADING size must be numeric, got '{}'", quoted_in_error(size)));
    // The "command" parameter carries the matched keyword, so the Word action knows which rule
    // produced it.
    return Parameters{{"command", std::string(command.name)},
                      {"size", std::string(size)},
                      {"text", std::string(parts->after)}};
}

}  // namespace

// The array size must equal the rule count, so a rule added without changing both 39s does not
// compile.
constexpr std::array<std::string_view, 39> WORD_COMMAND_NAMES = entries_of(kWordRules);
static_assert(all_start_with(WORD_COMMAND_NAMES, kWordFamily));

bool contains_word_command(std::string_view text) {
    return contains_any_entry(WORD_COMMAND_NAMES, kWordFamily, text);
}

TableParse parse_word_applescript_command(std::string_view command, std::string reasoning) {
    const auto matched = match_command(kWord.rules, command);
    if (!matched) return std::nullopt;
    // This test comes before any shape is parsed, so an argument with ":::" anywhere, even inside
    // a heading's text, is treated as a chain.
    if (matched->arguments.find(":::") != std::string_view::npos)
        return chain_action(kWord, *matched, std::move(reasoning));
    // A heading or shape error ends the parse here with its message, before any action is built.
    auto parameters =
        TRY(matched->rule->shape == Own ? heading_parameters(*matched) : shaped_parameters(*matched));
    return office_action(kWord, *matched, std::move(parameters), std::move(reasoning));
}

}  // namespace engine::action_parsing
