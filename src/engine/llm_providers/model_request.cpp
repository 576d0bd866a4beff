/*
 * Sends one request through net::http::send and turns the outcome into either the reply body or an
 * error text that names the service.
 */
#include "engine/llm_providers/model_request.hpp"

#include <fmt/format.h>

#include "core/text_cut.hpp"

namespace engine::llm_providers::model_request {

core::Result<std::string> post_for_reply(const net::http::Request& request, std::string_view service,
                                         spdlog::logger& log, std::stop_token stop) {
    auto response = net::http::send(request, stop);
    if (!response)
        return core::fail(fmt::format("Failed to send request to {}: {}", service, response.error()));
    // Any status outside 2xx is an error, and the body is logged and returned in the same cut
    // form.
    if (!response->ok()) {
        const std::string text = core::text_cut::echo_bytes(response->body);
        log.error("Error from {}: {}", service, text);
        return core::fail(fmt::format("Error from {}: {}", service, text));
    }
    return std::move(response->body);
}

}  // namespace engine::llm_providers::model_request
