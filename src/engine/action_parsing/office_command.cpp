/*
 * Shared machinery for the office command languages. match_command picks the first rule whose
 * entry the text starts with and takes the trimmed remainder as its arguments. shaped_parameters
 * splits those arguments by the rule's shape into a map that always holds "command" and otherwise
 * uses the rule's keys. office_action and chain_action wrap a result into an action with a default
 * reasoning. Requirement errors name the command and its rule's requirement text.
 */
#include "engine/action_parsing/office_command.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "engine/action_parsing/command_text.hpp"
#include "engine/action_parsing/name_table.hpp"

namespace engine::action_parsing {
namespace {

using core::utf8::trim;

// Counts the keys up to the first empty slot, which marks the end of a rule's keys.
std::size_t key_count(const CommandRule& rule) {
    std::size_t count = 0;
    while (count < rule.keys.size() && !rule.keys[count].empty()) ++count;
    return count;
}

// At most `limit` trimmed pieces, split at the first colons.
std::vector<std::string_view> split_colons(std::string_view text, std::size_t limit) {
    std::vector<std::string_view> pieces;
    // Stops one short so that the rest of the text, colons included, becomes the final piece.
    while (pieces.size() + 1 < limit) {
        const auto parts = split_first(text, ":");
        if (!parts) break;
        pieces.push_back(trim(parts->before));
        text = parts->after;
    }
    pieces.push_back(trim(text));
    return pieces;
}

}  // namespace

std::optional<MatchedCommand> match_command(std::span<const CommandRule> rules, std::string_view text) {
    for (const auto& rule : rules)
        if (text.starts_with(rule.entry))
            return MatchedCommand{&rule, command_name(rule.entry), trim(text.substr(rule.entry.size()))};
    return std::nullopt;
}

std::string requirement_error(const MatchedCommand& command) {
    return fmt::format("{} requires {}", command.name, command.rule->requirement);
}

// For example, EXCEL_RENAME_SHEET with "Sheet1" yields only one piece for its two keys and fails
// with "EXCEL_RENAME_SHEET requires old_name:new_name".
core::Result<Parameters> shaped_parameters(const MatchedCommand& command) {
    const auto& rule = *command.rule;
    const auto arguments = command.arguments;
    Parameters parameters{{"command", std::string(command.name)}};
    auto store = [&](std::size_t key, std::string_view value) { parameters.emplace(rule.keys[key], value); };
    switch (rule.shape) {
        // These store only "command"; an Own command's caller builds the rest of its parameters
        // itself.
        case ArgumentShape::None:
        case ArgumentShape::Own:
            break;
        case ArgumentShape::Whole:
            if (arguments.empty()) return core::fail(requirement_error(command));
            store(0, arguments);
            break;
        case ArgumentShape::WholeOrEmpty:
            store(0, arguments);
            break;
        case ArgumentShape::WholeOrFallback:
            store(0, arguments.empty() ? rule.fallback : arguments);
            break;
        case ArgumentShape::Split: {
            const auto pieces = split_colons(arguments, key_count(rule));
            // split_colons never returns more pieces than keys, so only too few colons fail here;
            // extra colons stay in the last value.
            if (pieces.size() != key_count(rule)) return core::fail(requirement_error(command));
            for (std::size_t i = 0; i < pieces.size(); ++i) store(i, pieces[i]);
            break;
        }
        case ArgumentShape::SplitAtLast: {
            const auto parts = split_last(arguments, ":");
            if (!parts) return core::fail(requirement_error(command));
            store(0, trim(parts->before));
            store(1, trim(parts->after));
            break;
        }
        case ArgumentShape::SplitWithOptionalLast: {
            const auto pieces = split_colons(arguments, 2);
            // split_colons always yields a first piece, so only an empty name fails; a missing
            // second piece takes the rule's fallback.
            if (pieces[0].empty()) return core::fail(requirement_error(command));
            store(0, pieces[0]);
            store(1, pieces.size() == 2 ? pieces[1] : rule.fallback);
            break;
        }
    }
    return parameters;
}

types::AgentAction office_action(const OfficeLanguage& language, const MatchedCommand& command,
                                 Parameters parameters, std::string reasoning) {
    types::AgentAction action;
    action.action_type = language.type;
    action.app_name = std::string(language.app_name);
    action.parameters = std::move(parameters);
    action.reasoning = reasoning_or(std::move(reasoning), [&] {
        return fmt::format("Executing {} command: {}", language.product, command.name);
    });
    return action;
}

// Sets no application name, unlike office_action. The chain's arguments are kept whole in
// raw_input as "name:arguments" for whoever executes the chain.
types::AgentAction chain_action(const OfficeLanguage& language, const MatchedCommand& command,
                                std::string reasoning) {
    types::AgentAction action;
    action.action_type = language.type;
    action.parameters = Parameters{{"command", std::string(command.name)},
                                   {"raw_input", fmt::format("{}:{}", command.name, command.arguments)}};
    action.reasoning = reasoning_or(
        std::move(reasoning), [&] { return fmt::format("Executing chained {} commands", command.name); });
    return action;
}

}  // namespace engine::action_parsing
