#pragma once
// The two actions that hand the run to the person at the computer and wait for
// them: a takeover (the user does something by hand and says when it is done,
// complete_takeover) and a clarification (the user answers a question,
// submit_clarification). Both raise the window, announce the request to the
// front end, keep the wait out of the billed usage, poll every 100 ms on the
// run's clock and give up at their time limit or on a stop.

#include "engine/automation_agent_engine/terminal_actions.hpp"
#include "engine/run_context.hpp"
#include "engine/types/agent_action.hpp"

namespace engine::automation_agent_engine {

inline constexpr std::chrono::seconds kTakeoverLimit{300};
inline constexpr std::chrono::seconds kClarificationLimit{120};

// "User completed takeover", or why it did not happen. A completion signalled
// before the request does not count.
ActionOutcome request_takeover_action(const RunContext& run, const types::AgentAction& action);

// "User provided clarification"; the answer reaches the model only as a message
// of the run's conversation, and the logs get its length only. An answer given
// before the request does not count.
ActionOutcome ask_clarification_action(const RunContext& run, const types::AgentAction& action);

}  // namespace engine::automation_agent_engine
