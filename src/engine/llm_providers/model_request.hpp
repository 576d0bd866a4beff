#pragma once
// The request-and-reply exchange that the Claude, OpenAI, Grok and Gemini
// clients share: one POST, and the body of a 2xx reply or the service's error.

#include <spdlog/logger.h>

#include <stop_token>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "net/http_client.hpp"

namespace engine::llm_providers::model_request {

// The body of a 2xx reply. Errors, `service` being "Claude API", "OpenAI API", ...:
// "Failed to send request to {service}: {transport error}", and for any other
// status "Error from {service}: {body}", which is also logged at error level.
// The body is quoted as core::text_cut::echo_bytes cuts it: an error text goes
// on into run rows, events and log lines.
core::Result<std::string> post_for_reply(const net::http::Request& request, std::string_view service,
                                         spdlog::logger& log, std::stop_token stop);

}  // namespace engine::llm_providers::model_request
