#pragma once
// What makes the shared chat core the Telegram bot: the numeric chat key, the
// message record, the texts that differ from the Discord twin and the send
// operation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/llm_providers/provider_selection.hpp"
#include "engine/telegram_bot/tg_message.hpp"

namespace engine::telegram_bot {

struct Profile {
    using Key = std::int64_t;
    using Message = TgMessage;

    static constexpr std::string_view kLogPrefix = "[TelegramBot]";
    static constexpr std::string_view kLogTarget = "Vestrel::engine::telegram_bot";
    static constexpr std::string_view kChatNoun = "chat";
    static constexpr std::string_view kTokenKey = "telegram_bot_token";
    static constexpr std::string_view kAllowedUsersKey = "telegram_allowed_users";
    static constexpr std::string_view kBusyNotice =
        "⏳ I'm still working on your previous request. I'll get to this as soon as it's done.";

    static constexpr std::string_view kHelpText =
        "Vestrel commands:\n/list — show saved tasks\n/status — check if a task is running\n/stop — stop the "
        "current task\n\nOr just describe a task in plain language and I'll run it.";
    static constexpr std::string_view kSavedTasksHeading = "Saved tasks:";
    static constexpr std::string_view kSchedulingFailedNotice =
        "⚠️ Task created but scheduling failed — it will run once now.";
    static constexpr std::string_view kScheduledMark = "✅ Scheduled: ";
    static constexpr bool kLogsApiChoice = true;
    static constexpr std::string_view kNoKeyWarning =
        "[TelegramBot] classify: no API key for '{}' — classification disabled, treating as new_task. Set an API "
        "key in Vestrel settings.";

    // Every model choice, the cloud proxy included.
    static const llm_providers::provider_selection::ProviderLimits& router_limits();
    // Completion messages lose their markdown.
    static std::string completion_text(std::string_view message);
    static core::Result<void> send(const std::string& token, Key chat, std::string_view text);

    // The sender is the user id, 0 for a message without one.
    static bool admits(std::string_view allowed_users, const Message& message);
    // The text; none (the message is dropped) when it is missing or empty.
    static std::optional<std::string> text_of(const Message& message);
    static Key chat_of(const Message& message) { return message.chat.id; }
    static std::string arrival_line(const Message& message);
    static std::string rejection_line(const Message& message);
    static std::string question_text(std::string_view question, std::string_view reasoning);
};

}  // namespace engine::telegram_bot
