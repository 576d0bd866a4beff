/*
 * Puts the run-state globals and the terminal executor's session back to their starting values,
 * one after another, so a fresh run carries over nothing from the run before it.
 */
#include "engine/automation_agent_engine/run_reset.hpp"

#include <mutex>

#include "core/guarded.hpp"
#include "core/typed_secrets.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/terminal/executor/shared_state.hpp"

namespace engine::automation_agent_engine {
namespace {

}  // namespace

void reset_per_run_state() {
    REPLAN_COUNT.store(0, std::memory_order_release);
    core::typed_secrets::forget_all();
    store(MEMORY_STORE(), std::string());
    store(CURRENT_OBJECTIVE_OVERRIDE(), std::nullopt);
    store(USER_MESSAGE_QUEUE(), std::vector<QueuedUserMessage>());
    // Cleared along with the queue it signals, so a new run is not cut short by a message left
    // from the last run.
    INTERRUPT_CURRENT_ACTION().store(false, std::memory_order_release);
    store(USER_MESSAGES_LOG(), std::vector<std::string>());
    terminal::executor::reset_claude_cli_session();
    terminal::executor::reset_terminal_state();
}

}  // namespace engine::automation_agent_engine
