#pragma once
// The model conversation of one run. Entry 0 of `messages` is always the system
// message; only the newest two other entries are sent with each call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "entity/token_usage.hpp"

namespace engine::types {

inline constexpr std::string_view kEmptySessionText = "The model session has no messages";

struct Message {
    std::string role;  // "system", "user" or "assistant"
    std::string content;

    bool operator==(const Message&) const = default;
};

struct LLMSession {
    std::string session_id;
    std::vector<Message> messages;
    std::string base_system_prompt;   // without any application command block
    std::optional<std::string> current_app;
    entity::token_usage::TokenUsage usage;  // of every call made during the run
    // Unparseable replies in a row; the decision step ends the run at the third.
    std::uint32_t consecutive_parse_errors = 0;

    // A session of exactly two messages: the system prompt and the first user message.
    LLMSession(std::string session_id, std::string system_prompt, std::string first_user_message);

    // Replaces the base prompt and the system message; the command block is gone
    // until the next apply_app_commands.
    void set_base_system_prompt(std::string prompt);

    // Rebuilds the system message for `app_name` (with its command block when
    // `commands` is given); does nothing while the application stays the same.
    void apply_app_commands(const std::optional<std::string>& app_name,
                            const std::optional<std::string>& commands);

    // The system message's text; a session left without messages (so without
    // its system message) fails with kEmptySessionText, which the clients
    // answer before sending or changing anything.
    core::Result<std::string> system_prompt() const;

    void add_user_message(std::string text);
    // The model's reply is kept as an echo (core::text_cut::echo): the next call
    // sends it back, and a reply of megabytes must not ride along whole.
    void add_assistant_response(std::string_view text);

    // The last two messages, never the system message.
    std::vector<Message> get_messages_for_api() const;
};

}  // namespace engine::types
