#pragma once
// One chat reply posted to a chat service: the text cut (never split) to the
// service's limit at a character boundary, a time limit on every attempt, an
// HTTP 429 waited out once (the service's retry_after, capped, on the process
// clock) and a status other than 2xx reported as a failure.

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "net/http_client.hpp"

namespace engine::chat_bot {

struct SendOptions {
    // Each attempt, connect included.
    std::chrono::milliseconds timeout{30'000};
    // The longest wait a 429 may ask for before the one retry.
    std::chrono::milliseconds longest_retry_wait{30'000};
};

struct SendFailure {
    long status = 0;  // 0 when no response came
    std::string body;  // the response's body, when one came
    std::string text;  // "sendMessage failed: {error}"
};

// A reply's text as it leaves for the chat: at most `max_bytes` bytes, cut
// through the shared cut and masked as every text that leaves is.
std::string outgoing_text(std::string_view text, std::size_t max_bytes);

// Sends `request` (its timeout replaced by the options'). `secret` (a token
// that may stand in the URL) is blanked out of transport error texts.
std::expected<void, SendFailure> post_chat_message(net::http::Request request, std::string_view secret,
                                                   const SendOptions& options);

// The wait a 429 body asks for: "retry_after" in seconds, at the top or inside
// "parameters"; one second when it names none.
std::chrono::milliseconds retry_after_of(std::string_view body);

}  // namespace engine::chat_bot
