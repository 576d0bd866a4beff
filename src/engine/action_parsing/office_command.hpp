#pragma once
// What the three Office command languages share: a table of commands, each with
// the shape of its arguments, and the action a matched command becomes. An action
// names its command under "command" and carries its arguments under fixed keys.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/action_parsing/parsed_action.hpp"
#include "engine/types/action_type.hpp"

namespace engine::action_parsing {

enum class ArgumentShape : std::uint8_t {
    None,                   // the arguments are ignored
    Whole,                  // the arguments under the key; empty ones are the error
    WholeOrEmpty,           // the arguments under the key, possibly empty
    WholeOrFallback,        // the arguments under the key, the fallback when empty
    Split,                  // one trimmed piece per key, split at the first colons (the
                            // last piece keeps further colons); fewer pieces are the error
    SplitAtLast,            // two trimmed pieces around the last colon
    SplitWithOptionalLast,  // as Split with two keys; a missing second piece takes the
                            // fallback, and only an empty first piece is the error
    Own,                    // a rule of the language itself
};

struct CommandRule {
    std::string_view entry;  // the table entry, with a colon when it takes arguments
    ArgumentShape shape = ArgumentShape::None;
    std::array<std::string_view, 3> keys{};
    std::string_view requirement{};  // the error reads "{command} requires {requirement}"
    std::string_view fallback{};
};

// The entries of a rule table, in its order: the language's name table.
template <std::size_t N>
constexpr std::array<std::string_view, N> entries_of(const std::array<CommandRule, N>& rules) {
    std::array<std::string_view, N> entries{};
    for (std::size_t i = 0; i < N; ++i) entries[i] = rules[i].entry;
    return entries;
}

// One Office language: its action kind, its application and its rules.
struct OfficeLanguage {
    types::ActionType type;
    std::string_view app_name;  // "Microsoft Excel"
    std::string_view product;   // "Excel", for the default reasoning
    std::span<const CommandRule> rules;
};

struct MatchedCommand {
    const CommandRule* rule;
    std::string_view name;       // the entry without its colons
    std::string_view arguments;  // the text after the entry, trimmed
};

// The first rule whose entry `text` starts with.
std::optional<MatchedCommand> match_command(std::span<const CommandRule> rules, std::string_view text);

// "{command} requires {requirement}"
std::string requirement_error(const MatchedCommand& command);

// The parameters of a command whose shape is not Own: "command" and its keys.
core::Result<Parameters> shaped_parameters(const MatchedCommand& command);

// The action of one command, with "Executing {product} command: {}" as the
// default reasoning.
types::AgentAction office_action(const OfficeLanguage& language, const MatchedCommand& command,
                                 Parameters parameters, std::string reasoning);

// A chain or batch, split and checked only when it runs: "command" and
// "raw_input" ("{command}:{arguments}"), without an application.
types::AgentAction chain_action(const OfficeLanguage& language, const MatchedCommand& command,
                                std::string reasoning);

}  // namespace engine::action_parsing
