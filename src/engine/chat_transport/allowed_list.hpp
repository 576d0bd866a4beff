#pragma once
// Whether an allowed-senders setting names anyone at all, for the warning a bot
// logs at start when it would answer nobody.

#include <algorithm>
#include <string_view>

namespace engine::chat_transport {

inline bool names_nobody(std::string_view allowed_users) {
    return std::ranges::all_of(allowed_users, [](char c) { return c == ',' || c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace engine::chat_transport
