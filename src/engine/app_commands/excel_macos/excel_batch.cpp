#include "engine/app_commands/excel_macos/excel_batch.hpp"

#include <fmt/format.h>

#include "core/ascii_case.hpp"
#include "core/utf8.hpp"
#include "engine/action_parsing/command_text.hpp"
#include "engine/action_parsing/excel_commands.hpp"
#include "engine/app_commands/chain_results.hpp"
#include "engine/app_commands/excel_macos/excel_command.hpp"

namespace engine::app_commands::excel_macos {
namespace {

// Command names are ASCII: folding only those letters keeps every byte offset of
// the folded text an offset of the original, so the prefix is cut where it was found.
using core::ascii_case::to_upper;
using core::utf8::trim;

// A chain whose first part is empty runs its leading command there when that
// takes no arguments, and also when it is no spreadsheet command at all, so the
// chain fails with that error instead of succeeding with nothing run.
bool runs_alone(std::string_view command) {
    const auto keys = action_parsing::excel_parameter_keys(command);
    return !keys || keys->empty();
}

struct Part {
    std::string command;
    std::string_view parameters;
};

}  // namespace

core::Result<std::string> execute_excel_command_from_params(platform::script::ScriptRunner& scripts,
                                                            const ParameterMap& parameters) {
    const auto command = parameters.find("command");
    if (command == parameters.end()) return core::fail("Missing command parameter");
    const auto raw_input = parameters.find("raw_input");
    if (raw_input != parameters.end() &&
        (raw_input->second.find(action_parsing::kListJoiner) != std::string::npos ||
         command->second == "EXCEL_BATCH"))
        return execute_chained_excel_commands(scripts, command->second, raw_input->second);
    const auto values = TRY(build_param_vec(command->second, parameters));
    return execute_excel_command(scripts, command->second, values);
}

core::Result<std::string> execute_chained_excel_commands(platform::script::ScriptRunner& scripts,
                                                         std::string_view leading_command,
                                                         std::string_view raw_input) {
    const auto prefix = to_upper(fmt::format("{}:", leading_command));
    std::string_view rest = raw_input;
    if (to_upper(raw_input).starts_with(prefix)) rest.remove_prefix(prefix.size());
    const bool is_batch = to_upper(leading_command) == "EXCEL_BATCH";

    ChainResults results;
    std::string last_named(leading_command);
    std::size_t number = 0;
    for (auto piece : action_parsing::split_all(rest, action_parsing::kListJoiner)) {
        ++number;
        const auto text = trim(piece);
        Part part;
        if (text.empty()) {
            // "EXCEL_NEW_WORKBOOK|||EXCEL_NEW_SHEET:Data": the leading command is the first part.
            if (number != 1 || is_batch || !runs_alone(leading_command)) continue;
            part = {std::string(leading_command), {}};
        } else if (to_upper(text).starts_with("EXCEL_")) {
            const auto named = action_parsing::split_first(text, ":");
            part = named ? Part{to_upper(named->before), named->after} : Part{to_upper(text), {}};
            last_named = part.command;
        } else if (is_batch) {
            results.failed(number, fmt::format("EXCEL_BATCH parts must start with EXCEL_*; got '{}'", text));
            continue;
        } else {
            part = {last_named, text};
        }
        auto values = parse_sub_command_params(part.command, part.parameters);
        auto reply = values ? execute_excel_command(scripts, part.command, *values)
                            : core::Result<std::string>(core::fail(std::move(values).error()));
        if (reply)
            results.succeeded(std::move(*reply));
        else
            results.failed(number, reply.error());
    }
    return results.fold();
}

}  // namespace engine::app_commands::excel_macos
