/*
 * Assembles the continuation planner prompt from several parts: the previous objective, what was
 * accomplished, the recent steps as an indented list, the new request, the cached command-line
 * tools text and the fixed output format. The function only builds the string; it does not send it
 * anywhere.
 */
#include "engine/continuation_planner_prompt/continuation_planner_prompt.hpp"

#include <fmt/format.h>

#include "engine/cli_probe/cli_probe.hpp"

namespace engine::continuation_planner_prompt {
namespace {

// The reply format the caller depends on: a NAME: line first, then numbered steps. The example
// shows a final step written as DONE:.
constexpr std::string_view kOutputFormat =
    "First line must be: NAME: <short descriptive name for this continuation>\n\n"
    "Then provide a clear, numbered step-by-step plan. Be specific about:\n"
    "- What applications to use\n"
    "- What actions to take\n"
    "- How to leverage previous work\n\n"
    "Example format:\n"
    "NAME: Export contacts to spreadsheet\n\n"
    "1. Open the spreadsheet application (Numbers/Excel)\n"
    "2. Create a new spreadsheet with columns: Name, Email, Company\n"
    "3. For each contact found in the previous task:\n"
    "   - Add a new row with their information\n"
    "4. Save the spreadsheet to the Documents folder\n"
    "5. DONE: Report the file location to the user\n\n"
    "Keep the plan concise but complete. Focus on the NEW work needed.";

// Each step becomes a line indented by two spaces and a dash, and the lines are joined with
// newlines. Example: open app and save give "  - open app" and "  - save" on two lines. An empty
// list yields the placeholder instead.
std::string step_lines(const std::vector<std::string>& steps) {
    if (steps.empty()) return "(No steps recorded)";
    std::vector<std::string> lines;
    lines.reserve(steps.size());
    for (const auto& step : steps) lines.push_back("  - " + step);
    return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace

std::string get_continuation_planner_prompt(std::string_view previous_objective,
                                            std::string_view accomplished,
                                            const std::vector<std::string>& previous_steps,
                                            std::string_view new_request) {
    // The placeholders are filled in order: objective, accomplished, steps, request, tools,
    // format. The tools text sits right after the request line and before the task section. When
    // the probe has nothing cached it is empty and leaves only a blank line there.
    return fmt::format(
        "You are a task continuation planner. A user has completed (or stopped) a task and now wants to "
        "follow "
        "up with additional work.\n\n"
        "## PREVIOUS TASK CONTEXT\n\n"
        "**Original Objective:**\n{}\n\n"
        "**What Was Accomplished:**\n{}\n\n"
        "**Recent Actions Taken:**\n{}\n\n"
        "## NEW USER REQUEST\n\n"
        "The user now wants to: {}\n{}\n## YOUR TASK\n\n"
        "Create a step-by-step plan to accomplish the user's NEW request, taking into account:\n"
        "1. What was already done (don't repeat completed work)\n"
        "2. Any data or state from the previous task that can be reused\n"
        "3. The most efficient path to complete the new request\n\n"
        "## OUTPUT FORMAT\n\n{}",
        previous_objective, accomplished.empty() ? "(Task was stopped before completion)" : accomplished,
        step_lines(previous_steps), new_request, cli_probe::get_cached_tools_str().value_or(""),
        kOutputFormat);
}

}  // namespace engine::continuation_planner_prompt
