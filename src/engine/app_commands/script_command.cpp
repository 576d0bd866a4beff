/*
 * Shared script layer for table-driven application commands. prepare_call finds a command row by
 * name, checks the parameter count against the row's arity and each used parameter against its
 * value rule, then returns the script with its argv values. framed_script wraps every body in an
 * "on run argv" handler and a tell block for the named application, so bodies refer to parameters
 * as items of argv.
 */
#include "engine/app_commands/script_command.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>

#include "engine/action_parsing/cell_reference.hpp"

namespace engine::app_commands {
namespace {

bool is_decimal(std::string_view text) {
    // Whole-string match of one to six digits with an optional fraction of one to six digits:
    // "10.5" passes, while ".5", "-1" and "1e3" fail.
    static const re2::RE2 decimal(R"(\d{1,6}(\.\d{1,6})?)");
    return re2::RE2::FullMatch(text, decimal);
}

bool is_count(std::string_view text) {
    // One to seven digits without a leading zero: "3" passes, while "0" and "03" fail.
    static const re2::RE2 count(R"([1-9]\d{0,6})");
    return re2::RE2::FullMatch(text, count);
}

// What a value breaking `rule` should have been; none when it keeps the rule.
std::string_view broken_rule(ValueRule rule, std::string_view value) {
    switch (rule) {
        case ValueRule::Text:
            return {};
        case ValueRule::Range:
            if (action_parsing::is_range_reference(value)) return {};
            return "a cell or range reference (e.g. A1, B2:D9, A:C, 1:3)";
        case ValueRule::Column:
            if (action_parsing::is_column_reference(value)) return {};
            return "a column (e.g. B)";
        case ValueRule::Decimal:
            if (is_decimal(value)) return {};
            return "a number (e.g. 12 or 10.5)";
        case ValueRule::Count:
            if (is_count(value)) return {};
            return "a whole number from 1 (e.g. 3)";
    }
    return {};
}

std::size_t used_count(Arity arity) {
    switch (arity) {
        case Arity::None:
            return 0;
        case Arity::One:
            return 1;
        case Arity::Two:
            return 2;
    }
    return 0;
}

// For One, extra parameters are accepted but are neither validated nor passed to a fixed body; Two
// needs exactly two.
bool fits(Arity arity, std::size_t given) {
    switch (arity) {
        case Arity::None:
            return true;
        case Arity::One:
            return given >= 1;
        case Arity::Two:
            return given == 2;
    }
    return false;
}

}  // namespace

// Prefixes each non-empty line with indent and ends it with a newline, dropping empty lines:
// "a\n\nb" with four spaces gives "    a\n    b\n".
std::string indented(std::string_view lines, std::string_view indent) {
    std::string out;
    std::size_t start = 0;
    while (start < lines.size()) {
        auto end = lines.find('\n', start);
        if (end == std::string_view::npos) end = lines.size();
        if (const auto line = lines.substr(start, end - start); !line.empty())
            fmt::format_to(std::back_inserter(out), "{}{}\n", indent, line);
        start = end + 1;
    }
    return out;
}

std::string framed_script(std::string_view application, std::string_view body) {
    return fmt::format("\non run argv\n    tell application \"{}\"\n{}    end tell\nend run\n", application,
                       indented(body, "        "));
}

core::Result<ScriptCall> prepare_call(std::span<const ScriptCommand> table, std::string_view application,
                                      std::string_view unknown, std::string_view command,
                                      std::span<const std::string> parameters) {
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const ScriptCommand& entry) { return entry.name == command; });
    // unknown is a runtime format string that receives the command name as its one argument.
    if (row == table.end()) return core::fail(fmt::format(fmt::runtime(unknown), command));
    if (!fits(row->arity, parameters.size())) return core::fail(std::string(row->missing));
    // Only the first used_count parameters are checked and sent as argv to a fixed body; a render
    // function still receives the full span.
    const auto used = parameters.first(used_count(row->arity));
    for (std::size_t i = 0; i < used.size(); ++i)
        if (const auto what = broken_rule(row->rules[i], used[i]); !what.empty())
            return core::fail(fmt::format("{}: '{}' is not {}", command, used[i], what));
    if (row->render) {
        auto call = row->render(parameters);
        // A render function returns a bare body, which is framed here in the same way as fixed
        // bodies.
        call.script = framed_script(application, call.script);
        return call;
    }
    return ScriptCall{framed_script(application, row->body), {used.begin(), used.end()}};
}

}  // namespace engine::app_commands
