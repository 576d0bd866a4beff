#pragma once
// What the rest of the application does to the run in progress, from any thread:
// front-end commands, chat bots, the bridge, the scheduler, the cloud delegation.
// Each call only reads or sets shared state (run_state.hpp) and returns at once;
// the run reacts at its own check points. stop_execution is in stop_execution.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"

namespace engine::automation_agent_engine {

// True while a run holds the run slot, also after a stop request until the run
// has given the slot back.
bool is_running();
// The execution run of the run in progress; none while no run holds the slot
// or before the run has opened its row.
std::optional<std::int64_t> running_execution_run_id();
// SHOULD_STOP_EXECUTION.
bool is_stop_requested();
// Sets TAKEOVER_COMPLETE.
core::Result<void> complete_takeover();
// Whether a question of the run still waits for its answer (CLARIFICATION_AWAITED).
bool is_awaiting_clarification();
// Stores the answer in CLARIFICATION_RESPONSE, replacing an earlier one; the log
// gets its length only.
core::Result<void> submit_clarification(std::string answer);
// Queues the message (priority Urgent) with its local arrival time, raises
// INTERRUPT_CURRENT_ACTION and appends "[%H:%M:%S] message" to USER_MESSAGES_LOG.
core::Result<void> send_user_message(const std::string& message);
// Takes every queued message out, oldest first.
std::vector<QueuedUserMessage> drain_user_message_queue();
bool has_pending_user_messages();
// "[{received_at}] {message}" lines joined by "\n", for the run's model conversation.
std::string render_user_messages(const std::vector<QueuedUserMessage>& messages);

}  // namespace engine::automation_agent_engine
