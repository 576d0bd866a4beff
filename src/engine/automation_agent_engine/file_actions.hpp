#pragma once
// The WriteFile action: the model writes a whole file. Paths are taken relative
// to the workspace folder; a path outside it asks the user first, through the
// same approval flow as terminal commands (executable "WRITE_FILE"), and any
// allow covers that one write. Beneath the workspace, folders on the way are
// opened without following links; a path that leaves it is judged, asked for and
// written by the place its folders' links reach (the user's own layout, such as a
// home folder reached through a link). A link at the file itself is replaced,
// never followed: the content reaches the file through a temporary file renamed
// into place; a replaced file keeps its mode.

#include "engine/automation_agent_engine/action_notes.hpp"
#include "engine/automation_agent_engine/terminal_actions.hpp"
#include "engine/run_context.hpp"
#include "engine/types/agent_action.hpp"

namespace engine::automation_agent_engine {

// "path" (required) and "content" (absent means empty).
ActionOutcome write_file(const RunContext& run, const types::AgentAction& action, const ActionNotes& notes);

}  // namespace engine::automation_agent_engine
