#pragma once
// What a bot does with an incoming message before it queues it, and how a
// running task's question reaches the chat that started the task.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/automation_agent_engine/controls.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/chat_bot/bot.hpp"
#include "engine/chat_bot/chat_intent.hpp"
#include "engine/chat_bot/message_handling.hpp"
#include "engine/chat_bot/message_text.hpp"
#include "settings/access.hpp"

namespace engine::chat_bot {

inline constexpr std::string_view kContinuingText = "Got it — continuing the task...";
inline constexpr std::string_view kDefaultQuestion = "Can you provide more information to continue?";

// Sends on the bot's notice pool; the outcome is the send operation's to report.
template <class Profile>
void post_notice(const std::string& token, const typename Profile::Key& chat, std::string text) {
    Bot<Profile>::instance().notices.post([token, chat, text = std::move(text)](std::stop_token) {
        (void)Profile::send(token, chat, text);
    });
}

// The run this bot started for a chat, while that run still holds the run slot.
template <class Profile>
std::optional<PendingRun<typename Profile::Key>> live_pending_run() {
    auto pending = Bot<Profile>::instance().state.pending_run();
    if (!pending || automation_agent_engine::RUN_SLOT().holder() != pending->run) return std::nullopt;
    return pending;
}

// The first message of the chat after its running task asked a question
// answers the task, outside the chat's queue (whose worker waits for the run).
// True when it did; any other message goes the way of every message. A question
// answered in the window, or whose wait ended, takes no answer from the chat.
template <class Profile>
bool route_running_task_answer(const typename Profile::Key& chat, const std::string& text) {
    auto& bot = Bot<Profile>::instance();
    if (!live_pending_run<Profile>()) return false;
    auto pending = bot.state.take_question(chat);
    if (!pending || !automation_agent_engine::is_awaiting_clarification()) return false;
    bot.log->info("{} Routing message as mid-task clarification for {} {}", Profile::kLogPrefix, Profile::kChatNoun,
                  chat);
    if (auto submitted = automation_agent_engine::submit_clarification(text); !submitted) {
        bot.log->warn("{} submit_clarification failed: {}", Profile::kLogPrefix, submitted.error());
        return true;
    }
    post_notice<Profile>(pending->token, chat, std::string(kContinuingText));
    return true;
}

// A command word sent while the chat's worker is busy (for instance with a task
// the chat started) is answered at once, beside the worker: "stop" has to
// reach the running task, not wait for it to end.
template <class Profile>
void answer_quick_command(QueuedMessage<typename Profile::Message> item, const ChatIntent& command) {
    Bot<Profile>::instance().notices.post([item = std::move(item), command](std::stop_token) {
        const ChatTurn<Profile> turn(item, Profile::chat_of(item.message));
        const auto text = message_text<Profile>(item.message).value_or("");
        turn.bot.state.record_message(turn.chat, "user", text);
        act_on_intent(turn, text, command);
    });
}

// The intake, in this order: the sender check, a message without text dropped,
// an answer to the chat's running task, then for a busy chat a command word
// answered at once or the busy notice, and the chat's queue.
template <class Profile>
void receive_message(const BotApp& app, const std::string& token, const typename Profile::Message& message) {
    auto& bot = Bot<Profile>::instance();
    const auto allowed = settings::access::read_setting_value(*app.store, std::string(Profile::kAllowedUsersKey));
    if (!Profile::admits(allowed, message)) {
        bot.log->info("{}", Profile::rejection_line(message));
        return;
    }
    const std::optional<std::string> text = message_text<Profile>(message);
    if (!text) return;
    const auto chat = Profile::chat_of(message);
    // Before the arrival line: an answer may be a code or a password.
    if (route_running_task_answer<Profile>(chat, *text)) return;
    bot.log->info("{}", Profile::arrival_line(message));
    if (bot.state.is_busy(chat)) {
        if (auto command = command_intent(*text)) return answer_quick_command<Profile>({app, token, message}, *command);
        post_notice<Profile>(token, chat, std::string(Profile::kBusyNotice));
    }
    bot.queues.get_or_create(chat).send({app, token, message});
}

// The "clarification_required" listener's body: one question to the chat whose
// run asks it; a question of any other run (the desktop's, the scheduler's)
// reaches no chat.
template <class Profile>
void post_clarification_question(const nlohmann::json& payload) {
    auto pending = live_pending_run<Profile>();
    if (!pending) return;
    Bot<Profile>::instance().state.mark_question_asked(pending->run);
    auto text_member = [&](const char* key) -> std::optional<std::string> {
        if (!payload.is_object()) return std::nullopt;
        auto found = payload.find(key);
        if (found == payload.end() || !found->is_string()) return std::nullopt;
        return found->template get<std::string>();
    };
    const auto question = text_member("question").value_or(std::string(kDefaultQuestion));
    const auto reasoning = text_member("reasoning").value_or("");
    post_notice<Profile>(pending->token, pending->chat, Profile::question_text(question, reasoning));
}

}  // namespace engine::chat_bot
