/*
 * Lends the shared model session under its mutex as a copy that holds only the first and last held
 * messages, then merges back what the call added after the full held history. lend_session must
 * come before take_back_session. The loan's lent_messages marks where the call's own messages
 * begin.
 */
#include "engine/automation_agent_engine/session_loan.hpp"

#include <iterator>
#include <mutex>
#include <utility>

#include "engine/usage_tracker.hpp"

namespace engine::automation_agent_engine {

bool session_present() {
    auto& slot = usage_tracker::LLM_SESSION();
    std::lock_guard lock(slot.mutex);
    return slot.session.has_value();
}

std::optional<SessionLoan> lend_session() {
    auto& slot = usage_tracker::LLM_SESSION();
    std::lock_guard lock(slot.mutex);
    if (!slot.session) return std::nullopt;
    auto& held = *slot.session;
    // Everything but the messages is copied as it is.
    auto messages = std::exchange(held.messages, {});
    SessionLoan loan{.session = held};
    held.messages = std::move(messages);
    const auto& all = held.messages;
    if (!all.empty()) loan.session.messages.push_back(all.front());
    if (all.size() > 1) loan.session.messages.push_back(all.back());
    loan.lent_messages = loan.session.messages.size();
    return loan;
}

void take_back_session(SessionLoan loan) {
    auto& slot = usage_tracker::LLM_SESSION();
    std::lock_guard lock(slot.mutex);
    if (!slot.session) return;
    auto& called = loan.session.messages;
    auto messages = std::move(slot.session->messages);
    // Worked example: with 10 held messages and lent_messages 2, a call that ends with 4 messages
    // appends its last 2 after the held 10.
    messages.insert(messages.end(),
                    std::make_move_iterator(called.begin() + static_cast<std::ptrdiff_t>(loan.lent_messages)),
                    std::make_move_iterator(called.end()));
    called = std::move(messages);
    slot.session = std::move(loan.session);
}

}  // namespace engine::automation_agent_engine
