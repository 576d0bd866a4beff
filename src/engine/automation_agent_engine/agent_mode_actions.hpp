#pragma once
// How agent mode carries out one recorded action other than COMPLETE: a TYPE too
// long to type goes to the run memory (its texts for secure fields as masks), MEMORY_SAVE stores its text, FULL_TEXT
// hands the front application's whole text to the executor, and everything else
// runs through execute_action followed by a fresh look at the screen and a
// verification note. The outcome feeds the next iteration of the loop.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/run_context.hpp"
#include "engine/types/agent_action.hpp"
#include "engine/types/app_state.hpp"

namespace engine::automation_agent_engine {

// The longest TYPE text agent mode types; a longer one goes to the run memory.
inline constexpr std::size_t kLongestTypedText = 2000;
// Most of a FULL_TEXT handed to the executor.
inline constexpr std::size_t kFullTextForExecutor = 400'000;
// Failed actions in a row that make the next review a stuck-detection review.
inline constexpr std::uint32_t kStuckThreshold = 3;

// What the loop carries from one iteration to the next.
struct AgentLoopCarry {
    std::optional<std::string> last_action_result;
    // Used by the next iteration instead of observing again.
    std::optional<types::AppState> observation;
};

// The step row an action belongs to (none without a run id).
struct AgentStep {
    std::optional<std::int64_t> row_id;
};

// Carries out `action`, decided against `observation`, and updates `carry`,
// CONSECUTIVE_FAILURES, APP_STATE's history and the step's row; a wait a stop
// cut short reports how long it waited. Waits on the run's clock: 300 ms before
// looking again after an action, 100 ms after the bookkeeping; a stop ends the
// waits.
void handle_agent_action(const RunContext& run, const types::AgentAction& action,
                         const types::AppState& observation, const AgentStep& step, AgentLoopCarry& carry);

// "📄 FULL TEXT CONTENT ({n} chars):\n{text}", the text cut to
// kFullTextForExecutor bytes on a character boundary with a note of its length.
std::string full_text_for_executor(std::string_view text);

// The history description of an executed action: for terminal and office kinds
// "{reasoning} | {mark} {output}" with ✓ for a clean exit, ❌ for an output that
// mentions a failure and | otherwise; the reasoning alone for other kinds.
std::string executed_description(const types::AgentAction& action, std::string_view output);

}  // namespace engine::automation_agent_engine
