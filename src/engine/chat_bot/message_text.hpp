#pragma once
// The text of an incoming chat message as the bot uses it. A chat service lets
// a person send about 4,096 characters in one message; a longer text is no
// message anyone typed, and it would reach the router's request, the chat's
// history and a task's instructions whole. Past kMaxMessageTextBytes it is cut
// and marked with its length.

#include <cstddef>
#include <optional>
#include <string>

#include "core/text_cut.hpp"

namespace engine::chat_bot {

// 4,096 characters of four bytes each.
inline constexpr std::size_t kMaxMessageTextBytes = 16 * 1024;

// The profile's text of `message`, cut as core::text_cut::echo cuts it; none
// when the message has no text.
template <class Profile>
std::optional<std::string> message_text(const typename Profile::Message& message) {
    auto text = Profile::text_of(message);
    if (text && text->size() > kMaxMessageTextBytes) text = core::text_cut::echo(*text, kMaxMessageTextBytes);
    return text;
}

}  // namespace engine::chat_bot
