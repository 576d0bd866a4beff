#pragma once
// Whether an allowed-senders setting names anyone at all, for the warning a bot
// logs at start when it would answer nobody.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "configuration/state.hpp"
#include "settings/access.hpp"

namespace engine::chat_transport {

inline bool names_nobody(std::string_view allowed_users) {
    return std::ranges::all_of(allowed_users, [](char c) { return c == ',' || c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Reads the setting `key` of `store` at each call and tells whether it names nobody.
inline std::function<bool()> names_nobody_in(std::shared_ptr<const configuration::state::ServiceAccess> store,
                                             std::string key) {
    return [store = std::move(store), key = std::move(key)] {
        return names_nobody(settings::access::read_setting_value(*store, key));
    };
}

}  // namespace engine::chat_transport
