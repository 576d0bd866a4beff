/*
 * Turns a WordCommand action's parameter map into runs of Word commands. A single command has its
 * named keys from kKeyedCommands read in order into positional values, which go to
 * execute_word_command. When raw_input contains ":::", the raw text is split into pieces instead;
 * each piece runs as its own command, and ChainResults folds their outputs. Both paths rely on
 * kKeyedCommands, which lists the same names as the Word script table.
 */
#include "engine/app_commands/word_macos/word_params.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/ascii_case.hpp"
#include "core/utf8.hpp"
#include "engine/action_parsing/command_text.hpp"
#include "engine/app_commands/chain_results.hpp"
#include "engine/app_commands/word_macos/word_command_runner.hpp"

namespace engine::app_commands::word_macos {
namespace {

using core::utf8::trim;

struct Key {
    std::string_view name;
    std::string_view missing;  // empty: the key may be absent and reads as empty text
};

// Keys are read in array order. A default second Key has an empty name and ends the list, and an
// empty first name marks a command with no parameters.
struct KeyedCommand {
    std::string_view command;
    std::array<Key, 2> keys{};
};

constexpr std::array<KeyedCommand, 29> kKeyedCommands{{
    {"WORD_OPEN", {{{"filepath", "Missing filepath"}}}},
    {"WORD_INSERT_TEXT", {{{"text", "Missing text"}}}},
    {"WORD_INSERT_PARAGRAPH", {{{"text", ""}}}},
    {"WORD_SELECT_TEXT", {{{"text", "Missing text to select"}}}},
    {"WORD_MOVE_AFTER_TEXT", {{{"text", "Missing text to find"}}}},
    {"WORD_SET_FONT", {{{"font", "Missing font"}}}},
    {"WORD_SET_FONT_SIZE", {{{"size", "Missing size"}}}},
    {"WORD_ALIGN", {{{"alignment", "Missing alignment"}}}},
    {"WORD_SELECT_PARAGRAPH", {{{"paragraph", "Missing paragraph number"}}}},
    {"WORD_FIND_REPLACE", {{{"find", "Missing find"}, {"replace", "Missing replace"}}}},
    {"WORD_INSERT_TABLE", {{{"rows", "Missing rows"}, {"cols", "Missing cols"}}}},
    {"WORD_SELECT_BETWEEN", {{{"start_text", "Missing start_text"}, {"end_text", "Missing end_text"}}}},
    {"WORD_NEW_DOCUMENT"},
    {"WORD_CLOSE"},
    {"WORD_DELETE"},
    {"WORD_BOLD"},
    {"WORD_ITALIC"},
    {"WORD_UNDERLINE"},
    {"WORD_UNBOLD"},
    {"WORD_UNITALIC"},
    {"WORD_UNUNDERLINE"},
    {"WORD_GET_TEXT"},
    {"WORD_GET_SELECTION"},
    {"WORD_GET_FORMATTING"},
    {"WORD_GET_WORD_COUNT"},
    {"WORD_GET_DOCUMENT_INFO"},
    {"WORD_SELECT_ALL"},
    {"WORD_DESELECT"},
    {"WORD_RESET_FORMATTING"},
}};

constexpr std::array<std::string_view, 5> kReadCommands{
    "WORD_GET_SELECTION",  "WORD_GET_DOCUMENT_INFO", "WORD_GET_TEXT",
    "WORD_GET_WORD_COUNT", "WORD_GET_FORMATTING",
};

const KeyedCommand* keyed(std::string_view command) {
    const auto found = std::find_if(kKeyedCommands.begin(), kKeyedCommands.end(),
                                    [&](const KeyedCommand& entry) { return entry.command == command; });
    return found == kKeyedCommands.end() ? nullptr : &*found;
}

// With rows=3 and cols=4, WORD_INSERT_TABLE gives {"3","4"}; without cols it fails with "Missing
// cols" and nothing runs. WORD_INSERT_PARAGRAPH without text gives {""}. Extra keys in the map are
// ignored.
core::Result<std::vector<std::string>> positional(std::string_view command, const ParameterMap& parameters) {
    const auto* entry = keyed(command);
    if (!entry) return core::fail(fmt::format("Unknown Word command: {}", command));
    std::vector<std::string> values;
    for (const auto& key : entry->keys) {
        if (key.name.empty()) break;
        const auto found = parameters.find(std::string(key.name));
        if (found != parameters.end())
            values.push_back(found->second);
        else if (key.missing.empty())
            values.emplace_back();
        else
            return core::fail(std::string(key.missing));
    }
    return values;
}

// An empty first piece runs the chain's own command when that takes no
// arguments, and also when it is no Word command at all, so the chain fails with
// that error instead of succeeding with nothing run.
bool runs_alone(std::string_view command) {
    const auto* entry = keyed(command);
    return !entry || entry->keys[0].name.empty();
}

}  // namespace

core::Result<std::string> execute_word_command_from_params(platform::script::ScriptRunner& scripts,
                                                           const ParameterMap& parameters) {
    const auto command = parameters.find("command");
    if (command == parameters.end()) return core::fail("Missing command parameter");
    const auto raw_input = parameters.find("raw_input");
    // The chain check comes before positional, so a chained action runs from raw_input alone and
    // its keyed parameters are never read.
    if (raw_input != parameters.end() && raw_input->second.find(":::") != std::string::npos)
        return execute_chained_word_commands(scripts, command->second, raw_input->second);
    const auto values = TRY(positional(command->second, parameters));
    return execute_word_command(scripts, command->second, values);
}

core::Result<std::string> execute_chained_word_commands(platform::script::ScriptRunner& scripts,
                                                        std::string_view command,
                                                        std::string_view raw_input) {
    // ASCII folding keeps byte offsets: the prefix is cut where it was found.
    const auto prefix = core::ascii_case::to_upper(fmt::format("{}:", command));
    std::string_view rest = raw_input;
    // Only a leading "COMMAND:" in any ASCII case is cut. With WORD_INSERT_TEXT and
    // "word_insert_text:A:::B", rest becomes "A:::B"; without that prefix, the whole raw text is
    // split.
    if (core::ascii_case::to_upper(raw_input).starts_with(prefix)) rest.remove_prefix(prefix.size());

    ChainResults results;
    std::size_t number = 0;
    // number counts every piece from 1, including skipped empty ones, so a failure's part number
    // is the piece's position in the chain.
    for (auto piece : action_parsing::split_all(rest, ":::")) {
        ++number;
        const auto text = trim(piece);
        std::string_view name = command;
        std::vector<std::string> values;
        if (text.empty()) {
            // "WORD_BOLD:::WORD_ITALIC": the chain's own command is the first piece.
            if (number != 1 || !runs_alone(command)) continue;
        } else if (core::ascii_case::to_upper(text).starts_with("WORD_")) {
            // A named piece without a colon, or with nothing after it, runs with no values;
            // "WORD_SET_FONT_SIZE:14" runs with "14". Only the first colon splits, so
            // "WORD_SELECT_BETWEEN:a:b" gives the single value "a:b" and fails that row's Two
            // arity.
            const auto named = action_parsing::split_first(text, ":");
            name = named ? named->before : text;
            if (named && !named->after.empty()) values.emplace_back(named->after);
        } else {
            // Any other piece is one text value for the chain's own command, such as "Second" in
            // WORD_INSERT_TEXT:First:::Second.
            values.emplace_back(text);
        }
        // Every piece runs even after an earlier one has failed; successes and numbered failures
        // are collected and folded at the end.
        auto output = execute_word_command(scripts, name, values);
        if (output)
            results.succeeded(std::move(*output));
        else
            results.failed(number, output.error());
    }
    return results.fold();
}

bool is_data_retrieval_command(std::string_view command) {
    return std::find(kReadCommands.begin(), kReadCommands.end(), command) != kReadCommands.end();
}

}  // namespace engine::app_commands::word_macos
