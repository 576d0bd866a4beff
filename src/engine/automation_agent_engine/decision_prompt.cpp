/*
 * Builds the user prompt of a stateless decision in a fixed order: the automation's name, the
 * action history newest first, the front application, the user's messages, the working memory, the
 * elements section and the closing request. create_action_decision_prompt copies the message log
 * and the memory under their locks, then renders while holding no lock. Rendering therefore reads
 * only its arguments.
 */
#include "engine/automation_agent_engine/decision_prompt.hpp"

#include <fmt/format.h>

#include <mutex>

#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/automation_agent_engine/decision_prompt_parts.hpp"
#include "engine/automation_agent_engine/run_state.hpp"

namespace engine::automation_agent_engine {
namespace {

// The raw UI tree is cut to this many bytes and given an ellipsis, so a large tree adds only a
// bounded amount of text.
constexpr std::size_t kRawUiBytes = 300;

std::string fenced(std::string_view text) { return fmt::format("```\n{}\n```\n", text); }

void append_history(std::string& out, const types::AppState& observation) {
    out += "\n## RECENT ACTIONS (REVIEW THESE FIRST! #1 is your MOST RECENT action)\n";
    const auto& history = observation.action_history;
    if (history.empty()) {
        out += "No actions performed yet\n";
        return;
    }
    out += "Your complete action history (most recent first):\n";
    std::size_t position = 0;
    // History is stored oldest first and walked backwards. Entries A, B, C appear as 1. C, 2. B,
    // 3. A, which matches the heading's statement that #1 is the newest.
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        out += fmt::format("{}. {} - {} ({})\n", ++position, it->action, it->result, it->screen_summary);
    // The browser tip follows the list only when the history is non-empty, because the early
    // return above skips it.
    if (browser_tip_applies(observation)) out += kBrowserTip;
}

void append_elements(std::string& out, const types::AppState& observation) {
    out += "\n## Numbered list of actionable Elements\n";
    // The agent-window and spreadsheet views return at once and skip the visible-text and raw-UI
    // sections below.
    switch (elements_view(observation.active_app)) {
        case ElementsView::AgentWindow:
            out += kAgentWindowLine;
            return;
        case ElementsView::Spreadsheet:
            append_spreadsheet_view(out, observation.screen_overview);
            return;
        case ElementsView::List:
            break;
    }
    if (observation.elements.empty()) {
        out += kNoElementsLine;
    } else {
        append_numbered_lines(out, observation.elements, kStatelessElementLines,
                              [](const std::string& line) { return line; });
        // Heading lines count toward the limit, so with 520 lines the note reads "... and 20
        // more", headings included.
        if (observation.elements.size() > kStatelessElementLines)
            out += fmt::format("... and {} more actionable elements\n",
                               observation.elements.size() - kStatelessElementLines);
    }
    if (observation.visible_text)
        out += "\n## Other Visible Text (for context)\n" + fenced(*observation.visible_text);
    if (observation.ui_tree)
        out += "\n## Raw UI Structure (for context)\n" +
               fenced(core::text_cut::bytes_with_ellipsis(*observation.ui_tree, kRawUiBytes));
}

}  // namespace

std::string render_action_decision_prompt(const types::ExecutionState& execution,
                                          const types::AppState& observation,
                                          const DecisionPromptInputs& inputs) {
    std::string out = fmt::format("# Automation Execution\n\nName: {}\n", execution.automation_name);
    append_history(out, observation);
    out += "\n## CURRENT APP STATE\n";
    // The application name is upper-cased, so notes becomes NOTES.
    if (observation.active_app)
        out += fmt::format("ALREADY ACTIVE APPLICATION: {}\n", core::utf8::to_upper(*observation.active_app));
    else
        out += "ACTIVE APPLICATION: NONE\n";
    if (!inputs.user_messages.empty()) {
        out += "\n## USER MESSAGES (sent during execution — treat as instructions)\n";
        for (const auto& line : inputs.user_messages) out += line + "\n";
        out += "\n";
    }
    out += "\n## CURRENT MEMORY\n";
    // An empty memory is shown as <empty> so the section is never blank.
    out += inputs.working_memory.empty() ? std::string("<empty>\n") : inputs.working_memory + "\n";
    append_elements(out, observation);
    out += kClosing;
    return out;
}

std::string create_action_decision_prompt(const types::ExecutionState& execution,
                                          const types::AppState& observation) {
    DecisionPromptInputs inputs;
    {
        auto& log = USER_MESSAGES_LOG();
        std::lock_guard lock(log.mutex);
        inputs.user_messages = log.value;
    }
    {
        auto& memory = MEMORY_STORE();
        std::lock_guard lock(memory.mutex);
        inputs.working_memory = memory.value;
    }
    return render_action_decision_prompt(execution, observation, inputs);
}

}  // namespace engine::automation_agent_engine
