#pragma once
// The decision step: asks the executor model for exactly one next command and
// turns its reply into one action. Inside the run's model conversation (the
// session in LLM_SESSION) it sends the incremental prompt; without one it sends
// a self-contained prompt. Replies that are no command are handled here: an
// empty reply waits, PLAN and STUCK come back as a wait without parameters
// whose reasoning is the whole reply (the loop decides what they mean), and
// unparseable text is fed back twice and ends the run the third time in a row.

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "engine/run_context.hpp"
#include "engine/types/agent_action.hpp"
#include "engine/types/app_state.hpp"
#include "engine/types/run_records.hpp"

namespace engine::automation_agent_engine {

inline constexpr std::uint32_t kDecisionMaxTokens = 8000;
// Unparseable replies in a row that end the run.
inline constexpr std::uint32_t kParseErrorsEndingTheRun = 3;

// How the executor hands control back to whoever runs the loop.
enum class HandbackSignal { Plan, Stuck };

// The signal decide_next_action returned, when `action` is one: a wait without
// parameters, application or target whose reasoning is a PLAN or STUCK reply.
// An ordinary action is never a signal, whatever its reasoning says.
std::optional<HandbackSignal> handback_signal(const types::AgentAction& action);

// The action, or the error the caller shows: a missing credential, an unreadable
// automation, the model client's error, the parse error of a stateless decision
// or the third unparseable reply in a row. The model call waits on `run.stop`.
core::Result<types::AgentAction> decide_next_action(const RunContext& run,
                                                    const types::ExecutionState& execution,
                                                    const types::AppState& observation,
                                                    const std::optional<std::string>& last_action_result);

}  // namespace engine::automation_agent_engine
