/*
 * Fills in the Discord side of the shared chat core. It sends through the Discord client, checks
 * the sender against the allowed-users setting and strips the bot mention from incoming text. It
 * also builds the log lines and the question text shown in a channel.
 */
#include "engine/discord_bot/profile.hpp"

#include <fmt/format.h>

#include "core/debug_text.hpp"
#include "core/text_cut.hpp"
#include "engine/chat_bot/allowed_users.hpp"
#include "engine/discord_bot/discord_send.hpp"

namespace engine::discord_bot {

namespace {
constexpr std::size_t kLoggedContentBytes = 100;
}

core::Result<void> Profile::send(const std::string& token, const Key& channel, std::string_view text) {
    return discord_send(token, channel, text);
}

bool Profile::admits(std::string_view allowed_users, const Message& message) {
    // Only the author id is checked, so a change of username does not affect access.
    return chat_bot::admits_text(allowed_users, message.author.id);
}

std::optional<std::string> Profile::text_of(const Message& message) { return strip_bot_mention(message.content); }

std::string Profile::arrival_line(const Message& message) {
    // The content is cut to at most 100 bytes and then quoted before it is logged.
    return fmt::format(
        "[DiscordBot] Message from {} in channel {}: {}", message.author.username, message.channel_id,
        core::debug_text::quoted(core::text_cut::head_bytes(message.content, kLoggedContentBytes)));
}

std::string Profile::rejection_line(const Message& message) {
    return fmt::format("[DiscordBot] Rejected message from unauthorized user {} ({})", message.author.username,
                       message.author.id);
}

// With question "Which folder?" and empty reasoning, the result is "**Question:** Which
// folder?\n\nReply to this message to continue the task.". A non-empty reasoning adds an italic
// paragraph before that closing line.
std::string Profile::question_text(std::string_view question, std::string_view reasoning) {
    std::string text = fmt::format("**Question:** {}", question);
    if (!reasoning.empty()) text += fmt::format("\n\n_{}_", reasoning);
    return text + "\n\nReply to this message to continue the task.";
}

}  // namespace engine::discord_bot
