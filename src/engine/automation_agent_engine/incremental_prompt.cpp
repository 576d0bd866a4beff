/*
 * Builds the user message sent at each step of a run. create_incremental_prompt gathers the
 * current phase snapshot, a copy of USER_MESSAGES_LOG and the run memory, logs the memory sizes,
 * and hands them to render_incremental_prompt. That function appends the sections in a fixed
 * order. The recent-actions section opens with loop_guidance, which scores the newest history
 * entries three ways: identical labels, labels sharing a command base from extract_command_base,
 * and alternating cycles from repeated_sequence. The highest score picks a note, a warning or a
 * stop order. Element lines are capped in number, and their value parts are shortened by
 * with_short_values.
 */
#include "engine/automation_agent_engine/incremental_prompt.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/agent_mode_engine/agent_mode_state.hpp"
#include "engine/automation_agent_engine/decision_prompt_parts.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/memory_manager/memory_manager.hpp"

namespace engine::automation_agent_engine {
namespace {

constexpr std::size_t kShownValueBytes = 202;
// The UI tree is cut to this many bytes, and it is shown only in the list view.
constexpr std::size_t kUiContextBytes = 300;

// A value part ("V:...") of 203 bytes or more loses its tail.
std::string with_short_values(const std::string& line) {
    // Splits the line on " | " and rejoins the parts with the same separator, so only parts that
    // begin with "V:" change. For example, "Button | V:<long text>" keeps "Button" whole and cuts
    // the value. A line with no separator is a single part.
    std::string out;
    std::string_view rest = line;
    bool first = true;
    while (true) {
        const auto split = rest.find(" | ");
        const std::string_view part = rest.substr(0, split);
        if (!first) out += " | ";
        first = false;
        out += part.starts_with("V:") ? core::text_cut::bytes_with_ellipsis(part, kShownValueBytes)
                                      : std::string(part);
        if (split == std::string_view::npos) return out;
        // Skips the three-byte separator so the next part starts at its first character.
        rest.remove_prefix(split + 3);
    }
}

void append_phase(std::string& out, const agent_mode_engine::AgentPhase& phase) {
    const std::size_t total = phase.steps.size();
    // Clamped to the step count, so a longer completed list cannot push the remaining-steps loop
    // past the end. Completed steps are counted as a prefix: which entries are in completed_steps
    // is not checked.
    const std::size_t done = std::min(total, phase.completed_steps.size());
    out += fmt::format("## Current Phase\nPhase {}: {}\nGoal: {}\nProgress: {} of {} steps completed\n",
                       phase.phase_number, phase.name, phase.goal, done, total);
    if (done < total) {
        out += "Remaining steps:\n";
        // Lists steps from the first not yet done, numbered from 1, with the arrow on the next
        // one. For example, 5 steps with 2 completed prints "2 of 5 steps", then steps 3, 4 and 5,
        // with the arrow on 3.
        for (std::size_t i = done; i < total; ++i)
            out += fmt::format("  {} {}. {}\n", i == done ? "→" : " ", i + 1, phase.steps[i]);
    } else if (total > 0) {
        out += "All phase steps marked complete — call PLAN || Phase Complete.\n";
    }
    out += "\n";
}

void append_recent_actions(std::string& out, const types::AppState& observation) {
    out += "## Recent Actions\n";
    const auto& history = observation.action_history;
    if (history.empty()) {
        out += "No actions performed yet\n\n";
        return;
    }
    // The loop guidance and the browser tip come before the list, so the model reads them first.
    out += loop_guidance(history);
    if (browser_tip_applies(observation)) fmt::format_to(std::back_inserter(out), "{}\n", kBrowserTip);
    std::size_t position = 0;
    // The history is stored oldest first but listed newest first, numbered from 1.
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        out += fmt::format("{}. {} - {}\n", ++position, it->action, it->result);
    out += "\n";
}

void append_element_update(std::string& out, const types::AppState& observation) {
    out += "\n## Actionable UI Elements\n";
    // The agent window and the spreadsheet each get their own rendering instead of the numbered
    // element list.
    const ElementsView view = elements_view(observation.active_app);
    if (view == ElementsView::AgentWindow) {
        out += kAgentWindowLine;
    } else if (view == ElementsView::Spreadsheet) {
        append_spreadsheet_view(out, observation.screen_overview);
    } else if (observation.elements.empty()) {
        out += kNoElementsLine;
    } else {
        // Shows at most kIncrementalElementLines (550) lines. With 600 elements, the remaining 50
        // are reported on one line that points to ALL_ELEMENTS.
        append_numbered_lines(out, observation.elements, kIncrementalElementLines, with_short_values);
        if (observation.elements.size() > kIncrementalElementLines)
            out += fmt::format("... and {} more elements (use 'ALL_ELEMENTS' command to see all)\n",
                               observation.elements.size() - kIncrementalElementLines);
    }
    // The document info is shown in every view.
    if (observation.document_info) out += fmt::format("\n## Word Document\n{}\n", *observation.document_info);
    // The other visible text and the UI context belong only to the list view.
    if (view != ElementsView::List) return;
    if (observation.visible_text)
        out += fmt::format("\n## Other Visible Text\n{}\n", *observation.visible_text);
    if (observation.ui_tree)
        out += fmt::format("\n## UI Context\n{}\n",
                           core::text_cut::bytes_with_ellipsis(*observation.ui_tree, kUiContextBytes));
}

// Entries at the end of the history whose key equals the newest one's.
template <class Key>
std::size_t trailing_run(const std::vector<types::EnhancedAction>& history, Key key) {
    // Needs a non-empty history; loop_guidance returns early on empty. The newest entry counts
    // itself, so the result is at least 1. For example, labels A, B, B, B give 3.
    const auto newest = key(history.back());
    std::size_t run = 0;
    for (auto it = history.rbegin(); it != history.rend() && key(*it) == newest; ++it) ++run;
    return run;
}

// 2 when the newest labels alternate between two (A, B, A, B), 3 when they do so
// over six entries; 2 also for a cycle of three labels repeated once.
int repeated_sequence(const std::vector<types::EnhancedAction>& history) {
    // label(1) is the newest entry, label(2) the one before it, and so on.
    const auto label = [&](std::size_t n) -> const std::string& {
        return history[history.size() - n].action;
    };
    const std::size_t count = history.size();
    // The pattern A, B, A, B: every other label is equal, and the two labels differ.
    if (count >= 4 && label(4) == label(2) && label(3) == label(1) && label(2) != label(1)) {
        // The same alternation over six entries, A, B, A, B, A, B, scores 3.
        if (count >= 6 && label(6) == label(4) && label(5) == label(3)) return 3;
        return 2;
    }
    // A cycle of three repeated once, X, Y, Z, X, Y, Z. Only adjacent labels are required to
    // differ.
    if (count >= 6 && label(6) == label(3) && label(5) == label(2) && label(4) == label(1) &&
        label(3) != label(2) && label(2) != label(1))
        return 2;
    return 0;
}

}  // namespace

// After trimming, "TYPE:5:hello" gives prefix "TYPE:" and rest "5:hello", cut at its first colon,
// so the result is "TYPE:5". "TYPE:5" with no further colon stays whole. The prefix match is
// case-sensitive.
std::string extract_command_base(std::string_view label) {
    const std::string_view trimmed = core::utf8::trim(label);
    for (std::string_view prefix : {"TYPE:", "URL:"}) {
        if (!trimmed.starts_with(prefix)) continue;
        std::string_view rest = trimmed.substr(prefix.size());
        return std::string(prefix) + std::string(rest.substr(0, rest.find(':')));
    }
    return std::string(trimmed);
}

std::string loop_guidance(const std::vector<types::EnhancedAction>& history) {
    if (history.empty()) return {};
    const std::string& newest = history.back().action;
    const std::size_t same =
        trailing_run(history, [](const auto& e) -> const std::string& { return e.action; });
    const std::size_t similar =
        trailing_run(history, [](const auto& e) { return extract_command_base(e.action); });
    const int pattern = repeated_sequence(history);
    // A pattern score counts double, so 2 becomes 4 and 3 becomes 6. Since 2 * pattern is at most
    // 6, only `same` or `similar` can reach the stop level of 8.
    const std::size_t severity = std::max({same, similar, static_cast<std::size_t>(2 * pattern)});

    // When `same` is below 8, `similar` must be at least 8 to get here, which is why the else
    // branch reports the similar count.
    if (severity >= 8) {
        std::string text = "\n🚨 LOOP DETECTED — YOU MUST STOP AND CALL STUCK OR PLAN NOW.\n";
        if (same >= 8)
            text += fmt::format("You've performed '{}' {} times in a row.\n", newest, same);
        else
            text += fmt::format("You've performed {} similar actions on the same element.\n", similar);
        return text +
               "Your current approach is NOT working. Continuing will waste more steps.\n"
               "YOU MUST emit one of these on your NEXT action:\n"
               "- STUCK || <what you tried and why it's not working>\n"
               "- PLAN || <summary> || Need different approach\n"
               "DO NOT attempt the same action again.\n\n";
    }
    // For example, six "TYPE:5:…" entries with different texts give same 1 and similar 6, which is
    // a warning that names 6 similar actions.
    if (same >= 5 || similar >= 6 || pattern == 3) {
        std::string text = "\n⚠️ LOOP WARNING — This approach is not working.\n";
        if (same >= 5)
            text += fmt::format("You've performed '{}' {} times in a row.\n", newest, same);
        else if (similar >= 6)
            text += fmt::format("You've performed {} similar actions on the same element.\n", similar);
        else
            text += fmt::format("You've repeated the same action sequence {} times.\n", pattern);
        return text +
               "You MUST try a completely different approach or call STUCK/PLAN.\n"
               "- Try a different element, different app, or skip this step\n"
               "- Call STUCK if nothing is working\n"
               "- Call PLAN if you need orchestrator help\n\n";
    }
    // The count shown is the severity, which may be the similar run or twice the pattern. A, B, A,
    // B reads as repeated 4 times. A similar run of 5 falls below the warning level and lands here
    // with 5.
    if (same >= 3 || similar >= 4 || pattern == 2)
        return fmt::format(
            "\n💡 Note: You've repeated this action {} times. If it's not working, try a different "
            "approach.\n\n",
            severity);
    return {};
}

std::string render_incremental_prompt(const types::AppState& observation,
                                      const std::optional<std::string>& last_action_result,
                                      const IncrementalPromptInputs& inputs) {
    std::string out;
    // The phase section appears only when agent mode supplies a phase.
    if (inputs.phase) append_phase(out, *inputs.phase);
    if (last_action_result)
        out += fmt::format("## Last Action Result\n{}\n\n", *last_action_result);
    append_recent_actions(out, observation);
    out += "## Current State Update\n";
    if (observation.active_app) out += fmt::format("Active Application: {}\n", *observation.active_app);
    if (!inputs.user_messages.empty()) {
        out += "## USER MESSAGES (sent during execution — treat as instructions)\n";
        for (const auto& line : inputs.user_messages) out += line + "\n";
        out += "\n";
    }
    out += "## CURRENT MEMORY\n";
    // An empty string and the literal "<empty>" both print as "<empty>".
    const bool empty_memory = inputs.memory_contents.empty() || inputs.memory_contents == "<empty>";
    out += (empty_memory ? std::string("<empty>") : inputs.memory_contents) + "\n\n";
    append_element_update(out, observation);
    // The closing text always ends the message.
    out += kClosing;
    return out;
}

std::string create_incremental_prompt(const types::AppState& observation,
                                      const std::optional<std::string>& last_action_result) {
    IncrementalPromptInputs inputs;
    inputs.phase = agent_mode_engine::get_current_phase_snapshot();
    {
        // The log is copied under its mutex, so appends made while the prompt is rendered cannot
        // race with reading it.
        auto& log = USER_MESSAGES_LOG();
        std::lock_guard lock(log.mutex);
        inputs.user_messages = log.value;
    }
    inputs.memory_contents = memory_manager::get_memory_contents();
    // The entry count and character size come from the memory manager, and are logged next to the
    // length of the formatted text that the prompt will carry.
    automation_log::log_and_file(
        "INFO", fmt::format("🔬 MEM_DIAG (pre-prompt, incremental): memory_manager entries={} chars={} "
                            "formatted_len={}",
                            memory_manager::get_entry_count(), memory_manager::get_memory_size(),
                            inputs.memory_contents.size()));
    return render_incremental_prompt(observation, last_action_result, inputs);
}

}  // namespace engine::automation_agent_engine
