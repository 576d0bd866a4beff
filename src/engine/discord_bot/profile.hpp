#pragma once
// What makes the shared chat core the Discord bot: the channel id as chat key,
// the message record, the texts that differ from the Telegram twin and the send
// operation.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/discord_bot/discord_message.hpp"
#include "engine/llm_providers/provider_selection.hpp"

namespace engine::discord_bot {

struct Profile {
    using Key = std::string;
    using Message = DiscordMessage;

    static constexpr std::string_view kLogPrefix = "[DiscordBot]";
    static constexpr std::string_view kLogTarget = "Vestrel::engine::discord_bot";
    static constexpr std::string_view kChatNoun = "channel";
    static constexpr std::string_view kTokenKey = "discord_bot_token";
    static constexpr std::string_view kAllowedUsersKey = "discord_allowed_users";
    static constexpr std::string_view kBusyNotice =
        "I'm still working on your previous request. I'll get to this as soon as it's done.";

    static constexpr std::string_view kHelpText =
        "**Vestrel commands:**\n`/list` — show saved tasks\n`/status` — check if a task is running\n`/stop` — "
        "stop the current task\n\nOr just describe a task in plain language and I'll run it.";
    static constexpr std::string_view kSavedTasksHeading = "**Saved tasks:**";
    static constexpr std::string_view kSchedulingFailedNotice =
        "Task created but scheduling failed — it will run once now.";
    static constexpr std::string_view kScheduledMark = "Scheduled: ";
    static constexpr bool kLogsApiChoice = false;
    static constexpr std::string_view kNoKeyWarning =
        "[DiscordBot] classify: no API key for '{}' — treating as new_task";

    // The cloud proxy is not offered.
    static const llm_providers::provider_selection::ProviderLimits& router_limits() {
        return llm_providers::provider_selection::kDiscordBotLimits;
    }
    // Completion messages as stored.
    static std::string completion_text(std::string_view message) { return std::string(message); }
    static core::Result<void> send(const std::string& token, const Key& channel, std::string_view text);

    // The sender is the author id, compared as text.
    static bool admits(std::string_view allowed_users, const Message& message);
    // The content without a leading mention of the bot; never none.
    static std::optional<std::string> text_of(const Message& message);
    static const Key& chat_of(const Message& message) { return message.channel_id; }
    // The first 100 bytes of the raw content at most.
    static std::string arrival_line(const Message& message);
    static std::string rejection_line(const Message& message);
    static std::string question_text(std::string_view question, std::string_view reasoning);
};

}  // namespace engine::discord_bot
