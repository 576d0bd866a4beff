#pragma once
// How long a rate-limited chat service asks the bot to wait, capped so that a
// strange answer cannot park a bot for days.

#include <chrono>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace engine::chat_transport {

// A JSON number of seconds (fractions allowed); none for anything else or a
// negative value.
std::optional<std::chrono::milliseconds> retry_after(const nlohmann::json& seconds, std::chrono::milliseconds cap);

// A Retry-After header of whole seconds; none when it is empty or not a number.
std::optional<std::chrono::milliseconds> retry_after_header(std::string_view seconds, std::chrono::milliseconds cap);

}  // namespace engine::chat_transport
