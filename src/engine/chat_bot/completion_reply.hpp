#pragma once
// How a chat hears about the end of a run it started: read from the newest run
// of the automation, so a run that failed or was stopped is never reported as done.

#include <cstdint>
#include <string>
#include <string_view>

#include "configuration/state.hpp"

namespace engine::chat_bot {

// Makes a stored completion message fit the chat (markdown removed for
// Telegram, as stored for Discord).
using CompletionTidy = std::string (*)(std::string_view message);

// "Done. {message}" (or "Done." without a message) for a completed run, and
// "Done." when the runs cannot be read or there is none; "Stopped." for a
// stopped run; "Failed: {error}" ("unknown error" without one) for any other status.
std::string build_completion_reply(const configuration::state::ServiceAccess& app, std::int64_t automation_id,
                                   CompletionTidy tidy);

}  // namespace engine::chat_bot
