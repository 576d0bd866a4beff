/*
 * Runs the Office actions. Cell entry goes straight to enter_cell_data. Spreadsheet and
 * word-processor commands go through logged_command, which checks the parameters, logs the command
 * name, runs the executor with the run's script runner, and logs the result through a per-product
 * display function. Word commands that read data also copy their output into the working memory.
 */
#include "engine/automation_agent_engine/office_actions.hpp"

#include <fmt/format.h>

#include "engine/app_commands/excel_macos/cell_entry.hpp"
#include "engine/app_commands/excel_macos/excel_batch.hpp"
#include "engine/app_commands/word_macos/word_params.hpp"
#include "engine/automation_agent_engine/action_log.hpp"

namespace engine::automation_agent_engine {
namespace {

// Dereferences the parameters, so it must be called after a null check. In word_command_action, a
// successful result already implies that logged_command found parameters. A missing "command" only
// labels the logs as "UNKNOWN".
std::string command_name(const types::AgentAction& action) {
    const auto found = action.parameters->find("command");
    return found == action.parameters->end() ? "UNKNOWN" : found->second;
}

using Executor = core::Result<std::string> (*)(platform::script::ScriptRunner&,
                                               const std::map<std::string, std::string>&);

// What the logs show of a result.
using Shown = std::string (*)(const std::string& result);

// Word output is logged in full, unlike spreadsheet output.
std::string whole(const std::string& result) { return result; }
// Spreadsheet replies carry cell contents: their length only.
std::string result_length(const std::string& result) { return fmt::format("{} bytes", result.size()); }

// Runs the action's command through `execute`, logged as a command of `product`.
ActionOutcome logged_command(const RunContext& run, const types::AgentAction& action,
                             const ActionNotes& notes, std::string_view product, Executor execute,
                             Shown shown) {
    // Gives, for example, "Parameters required for ExcelCommand action".
    if (!action.parameters)
        return core::fail(fmt::format("Parameters required for {}Command action", product));
    const auto command = command_name(action);
    action_logger()->info("Executing {} AppleScript command: {}", product, command);
    notes.run_log(fmt::format("Executing {} command: {}", product, command));
    auto result = execute(run.scripts, *action.parameters);
    if (!result) {
        action_logger()->error("{} command failed: {}", product, result.error());
        // The executor's failure is returned unchanged as the outcome.
        return result;
    }
    action_logger()->info("{} command succeeded: {}", product, shown(*result));
    notes.run_log(fmt::format("{} command result: {}", product, shown(*result)));
    return result;
}

}  // namespace

ActionOutcome excel_type_action(const RunContext& run, const types::AgentAction& action) {
    if (!action.parameters) return core::fail("Parameters are required for ExcelType action");
    const auto cell_data = action.parameters->find("cell_data");
    // Without "cell_data", no script is run.
    if (cell_data == action.parameters->end())
        return core::fail("Cell data is required for ExcelType action");
    return app_commands::excel_macos::enter_cell_data(run.scripts, cell_data->second);
}

ActionOutcome excel_command_action(const RunContext& run, const types::AgentAction& action,
                                   const ActionNotes& notes) {
    return logged_command(run, action, notes, "Excel",
                          app_commands::excel_macos::execute_excel_command_from_params, result_length);
}

ActionOutcome word_command_action(const RunContext& run, const types::AgentAction& action,
                                  const ActionNotes& notes) {
    auto result = logged_command(run, action, notes, "Word",
                                 app_commands::word_macos::execute_word_command_from_params, whole);
    // The read check goes by the command's name, so a missing "command" is judged as "UNKNOWN".
    if (result && app_commands::word_macos::is_data_retrieval_command(command_name(action))) {
        notes.working_memory(fmt::format("Word data: {}", *result));
        action_logger()->info("Stored Word data in memory");
    }
    return result;
}

}  // namespace engine::automation_agent_engine
