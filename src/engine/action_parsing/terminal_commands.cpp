/*
 * Turns the five terminal command texts into Terminal actions. Each name in TERMINAL_COMMAND_NAMES
 * is paired, by its position, with a row of kCommands that gives its action type, whether its
 * argument is a command or a process id, and a default reasoning format. parse_terminal_command
 * finds the name's index and reads both tables with it. It then trims what follows the name as the
 * argument, splits a working folder off commands that run, and fills the action.
 * contains_terminal_command only asks whether any name occurs in a text.
 */
#include "engine/action_parsing/terminal_commands.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "engine/action_parsing/command_text.hpp"
#include "engine/action_parsing/name_table.hpp"

namespace engine::action_parsing {
namespace {

using types::ActionType;

constexpr std::string_view kTerminalFamily = "TERMINAL_";
// Checked at compile time, so a name added outside the "TERMINAL_" family stops the build.
static_assert(all_start_with(TERMINAL_COMMAND_NAMES, kTerminalFamily));

// What each command becomes, in the order of TERMINAL_COMMAND_NAMES.
struct TerminalCommand {
    ActionType type;
    bool runs_command;  // else it names a process
    const char* default_reasoning;
};
// Read at the same index as TERMINAL_COMMAND_NAMES, so a row must sit at the position of its name.
constexpr std::array<TerminalCommand, TERMINAL_COMMAND_NAMES.size()> kCommands = {{
    {ActionType::TerminalRun, true, "Running terminal command: {}"},
    {ActionType::TerminalBackground, true, "Starting background process: {}"},
    {ActionType::TerminalCheck, false, "Checking process status: {}"},
    {ActionType::TerminalKill, false, "Killing process: {}"},
    {ActionType::TerminalRead, false, "Reading process output: {}"},
}};

}  // namespace

bool contains_terminal_command(std::string_view text) {
    return contains_any_entry(TERMINAL_COMMAND_NAMES, kTerminalFamily, text);
}

TableParse parse_terminal_command(std::string_view command, std::string reasoning) {
    const auto index = matching_entry(TERMINAL_COMMAND_NAMES, command);
    if (!index) return std::nullopt;
    const auto entry = TERMINAL_COMMAND_NAMES[*index];
    const auto& spec = kCommands[*index];
    const auto name = command_name(entry);
    const auto rest = core::utf8::trim(command.substr(entry.size()));

    // The key names both the stored parameter and the missing argument in the error text.
    const char* key = spec.runs_command ? "command" : "process_id";
    if (rest.empty()) return core::fail(fmt::format("{} requires a {}", name, key));
    Parameters parameters;
    auto value = rest;
    // A command may name its working folder after the last "::".
    if (const auto parts = split_last(rest, "::"); parts && spec.runs_command) {
        value = core::utf8::trim(parts->before);
        if (const auto cwd = core::utf8::trim(parts->after); !cwd.empty()) parameters.emplace("cwd", cwd);
    }
    parameters.emplace(key, value);

    types::AgentAction action;
    action.action_type = spec.type;
    action.app_name = "Terminal";
    // The format comes from the table rather than a literal, so it goes through fmt::runtime and
    // is checked only when it runs.
    action.reasoning = reasoning_or(std::move(reasoning), [&] {
        return fmt::format(fmt::runtime(spec.default_reasoning), parameters.at(key));
    });
    action.parameters = std::move(parameters);
    return action;
}

}  // namespace engine::action_parsing
