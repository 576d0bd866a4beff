/*
 * Entry points through which other threads steer a running automation. User messages go two ways.
 * USER_MESSAGE_QUEUE holds the messages the run has not yet taken, and drain_user_message_queue
 * empties it. USER_MESSAGES_LOG keeps every message of the run, and it is what
 * create_action_decision_prompt lists in the stateless prompt.
 */
#include "engine/automation_agent_engine/controls.hpp"

#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "core/time.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"

namespace engine::automation_agent_engine {

bool is_running() { return RUN_SLOT().held(); }

std::optional<std::int64_t> running_execution_run_id() {
    // The slot is checked first so that an id left behind by a finished run is not reported.
    if (!is_running()) return std::nullopt;
    auto& run_id = CURRENT_EXECUTION_RUN_ID();
    std::lock_guard lock(run_id.mutex);
    return run_id.value;
}

bool is_stop_requested() { return SHOULD_STOP_EXECUTION.load(); }

core::Result<void> complete_takeover() {
    logger()->info("User completed takeover");
    auto& done = TAKEOVER_COMPLETE();
    std::lock_guard lock(done.mutex);
    done.value = true;
    return {};
}

bool is_awaiting_clarification() { return CLARIFICATION_AWAITED().load(std::memory_order_acquire); }

core::Result<void> submit_clarification(std::string answer) {
    logger()->info("User submitted clarification ({} chars)", answer.size());
    auto& response = CLARIFICATION_RESPONSE();
    std::lock_guard lock(response.mutex);
    response.value = std::move(answer);
    return {};
}

core::Result<void> send_user_message(const std::string& message) {
    // Every message is urgent: it interrupts a decision taken without it.
    constexpr auto priority = MessagePriority::Urgent;
    logger()->info("User sent mid-execution message (priority={}): {}", debug_text(priority), message);
    std::string received_at = core::time::format_local(core::time::now(), "%H:%M:%S");
    {
        auto& queue = USER_MESSAGE_QUEUE();
        std::lock_guard lock(queue.mutex);
        queue.value.push_back({message, received_at, priority});
    }
    // The flag is raised only after the message is queued, so a run that reacts to the flag finds
    // the message already waiting.
    INTERRUPT_CURRENT_ACTION().store(true, std::memory_order_release);
    auto& log = USER_MESSAGES_LOG();
    std::lock_guard lock(log.mutex);
    // The log is only appended here and never drained, so it keeps every message of the run while
    // the queue empties on each drain.
    log.value.push_back(fmt::format("[{}] {}", received_at, message));
    return {};
}

std::vector<QueuedUserMessage> drain_user_message_queue() {
    auto& queue = USER_MESSAGE_QUEUE();
    std::lock_guard lock(queue.mutex);
    // Taking the whole vector under one lock leaves an empty queue and loses no message that
    // arrives between reading and clearing.
    return std::exchange(queue.value, {});
}

bool has_pending_user_messages() {
    auto& queue = USER_MESSAGE_QUEUE();
    std::lock_guard lock(queue.mutex);
    return !queue.value.empty();
}

// An empty list gives an empty string.
std::string render_user_messages(const std::vector<QueuedUserMessage>& messages) {
    std::vector<std::string> lines;
    for (const auto& message : messages) lines.push_back(fmt::format("[{}] {}", message.received_at, message.message));
    return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace engine::automation_agent_engine
