/*
 * Implements the Telegram side of the chat core's profile as thin steps onto tg_send,
 * strip_markdown and the shared allowed-users check, plus the log and question texts. Every sender
 * lookup goes through sender_of, so a message without `from` counts as user 0, both in the
 * admission check and in the log lines.
 */
#include "engine/telegram_bot/profile.hpp"

#include <fmt/format.h>

#include "core/debug_text.hpp"
#include "core/text_cut.hpp"
#include "engine/chat_bot/allowed_users.hpp"
#include "engine/telegram_bot/tg_send.hpp"

namespace engine::telegram_bot {

namespace {

// The byte limit handed to text_cut::echo for the message text quoted in an arrival line.
constexpr std::size_t kLoggedTextBytes = 100;

std::int64_t sender_of(const TgMessage& message) { return message.from ? message.from->id : 0; }

}  // namespace

const llm_providers::provider_selection::ProviderLimits& Profile::router_limits() {
    // A default-built ProviderLimits, made on the first call and returned by reference for the
    // rest of the process.
    static const llm_providers::provider_selection::ProviderLimits every_choice;
    return every_choice;
}

std::string Profile::completion_text(std::string_view message) { return strip_markdown(message); }

core::Result<void> Profile::send(const std::string& token, Key chat, std::string_view text) {
    return tg_send(token, chat, text);
}

bool Profile::admits(std::string_view allowed_users, const Message& message) {
    return chat_bot::admits_number(allowed_users, sender_of(message));
}

std::optional<std::string> Profile::text_of(const Message& message) {
    // A text that is present but empty is dropped like a missing one, so no empty text reaches the
    // chat's queue.
    if (!message.text || message.text->empty()) return std::nullopt;
    return message.text;
}

std::string Profile::arrival_line(const Message& message) {
    return fmt::format("[TelegramBot] Message from chat {} user {}: {}", message.chat.id, sender_of(message),
                       core::debug_text::quoted(core::text_cut::echo(message.text.value_or(""), kLoggedTextBytes)));
}

std::string Profile::rejection_line(const Message& message) {
    return fmt::format("[TelegramBot] Rejected message from unauthorized user {}", sender_of(message));
}

std::string Profile::question_text(std::string_view question, std::string_view reasoning) {
    std::string text = fmt::format("Question: {}", question);
    // Example: question "Which branch?" with reasoning "two exist" gives "Question: Which
    // branch?", a blank line, "(two exist)", then the reply prompt; an empty reasoning leaves out
    // the parenthesised part.
    if (!reasoning.empty()) text += fmt::format("\n\n({})", reasoning);
    return text + "\n\nReply to this message to continue the task.";
}

}  // namespace engine::telegram_bot
