#pragma once
// What the spreadsheet and word-processor executors share: every command is a
// row of a table that says how many parameters it takes, how each is checked
// and which constant script runs with which arguments. No value ever becomes
// part of a script text: scripts read their values as `item n of argv`, and
// values the script uses as numbers or references are checked before anything
// runs.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace engine::app_commands {

enum class Arity : std::uint8_t {
    None,  // parameters are ignored
    One,   // at least one; the first is used
    Two,   // exactly two
};

enum class ValueRule : std::uint8_t {
    Text,     // anything, passed as it is
    Range,    // a cell or range in A1 form
    Column,   // column letters
    Decimal,  // a plain decimal number: "12", "10.5"
    Count,    // a whole number from 1: a row, paragraph or table number
};

// A script and the values it reads from argv, in order.
struct ScriptCall {
    std::string script;
    std::vector<std::string> arguments;
};

// For commands that choose among scripts or reshape their values: the body (to
// be framed) and the arguments, from the parameters once checked.
using RenderCall = ScriptCall (*)(std::span<const std::string> parameters);

struct ScriptCommand {
    std::string_view name;
    Arity arity = Arity::None;
    std::array<ValueRule, 2> rules{};
    std::string_view missing{};   // the error when the parameters do not fit the arity
    std::string_view body{};      // the script's lines inside the application's tell block
    RenderCall render = nullptr;  // instead of `body`
};

// Each non-empty line of `lines` after `indent`, each ending in a line feed.
std::string indented(std::string_view lines, std::string_view indent);

// `body` inside "on run argv" and a tell block for `application`, each line
// indented to its level.
std::string framed_script(std::string_view application, std::string_view body);

// The row named `command`, checked and rendered. Errors: `unknown` formatted with
// the name; the row's `missing` text; "{command}: '{value}' is not {what}" for a
// value that breaks its rule.
core::Result<ScriptCall> prepare_call(std::span<const ScriptCommand> table, std::string_view application,
                                      std::string_view unknown, std::string_view command,
                                      std::span<const std::string> parameters);

}  // namespace engine::app_commands
