#pragma once
// What a step leaves in the run's action history and step row: the explanation
// split of the model's reasoning, the command labels of executed and failed
// actions, the duplicate-click rule and the feedback after an unparseable reply.
// Every recording works on a copy of APP_STATE and stores it back under its
// lock; with no state held nothing is recorded.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/types/agent_action.hpp"
#include "engine/types/app_state.hpp"

namespace engine::automation_agent_engine {

// At most 400 bytes stay whole; a longer text is cut on a character boundary and
// says how many bytes were trimmed.
std::string condense_result_for_history(std::string_view text);
// At most `limit` bytes stay whole; a longer text is cut on a character boundary
// and gets "...".
std::string truncate_element_label(std::string_view text, std::size_t limit);

struct StepExplanation {
    std::string explanation;
    std::optional<std::string> next_step;
};
// Split at the first full stop only when the reasoning names a "Next:" step and
// the text before that stop mentions "next".
StepExplanation split_explanation(const std::string& reasoning);

// The history label of an action that ran, and of one that failed. Every later
// request repeats the label: what the reply named in it is an echo.
std::string success_label(const types::AgentAction& action);
std::string failure_label(const types::AgentAction& action);

// The action's debug form for logs, typed texts and cell data shown as their
// lengths (they may be private), the reasoning and other parameters as echoes.
std::string loggable_action(types::AgentAction action);

// The newest `limit` history entries, newest first, as "{n}. {action} - {result}"
// lines; empty without entries.
std::string newest_actions_text(const std::vector<types::EnhancedAction>& history, std::size_t limit);

// The model's reasoning as the history keeps it: every later request carries
// the history, so a reasoning of megabytes is kept as an echo with its length.
std::string history_reasoning(const types::AgentAction& action);

// "{reasoning}" or "{reasoning} | ✓ {condensed result}", the reasoning as the
// history keeps it.
std::string result_text(const types::AgentAction& action, std::string_view result);

// One history entry stamped now, with the screen summary of `screen`.
types::EnhancedAction history_entry(std::string label, const types::AgentAction& action, std::string reasoning,
                                    const types::AppState& screen);

// Appends one entry to APP_STATE's history (no folding); the screen summary is
// that of the state held.
void append_history_entry(std::string label, const types::AgentAction& action, std::string reasoning);

void record_executed_action(const types::AgentAction& action, std::string_view result);
void record_failed_action(const types::AgentAction& action, std::string_view error);

// True when the last two entries of the step's own history are clicks on the
// same target (any click when the action has none); the suppression is then
// recorded through AppState::add_action.
bool suppress_duplicate_click(const types::AppState& step_state, const types::AgentAction& action);

// Adds the correction after an unparseable reply to the run's model session;
// returns the parser's error it names.
std::string add_parse_error_feedback(const types::AgentAction& action);

}  // namespace engine::automation_agent_engine
