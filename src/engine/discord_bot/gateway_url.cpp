/*
 * Fetches the gateway address for a bot token and either returns the URL text or a failure that
 * says what went wrong. The request is built from the caller's API base, token and time limit, and
 * is sent with the caller's stop token. A failed transfer, a non-success status, an unreadable
 * body and an unusable address each become their own message. Only a non-success answer can also
 * carry a retry wait, which `rate_limit_wait` reads from the 429 answer.
 */
#include "engine/discord_bot/gateway_url.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/json_parse.hpp"
#include "core/text_cut.hpp"
#include "engine/chat_transport/retry_after.hpp"
#include "engine/discord_bot/gateway_address.hpp"
#include "engine/discord_bot/gateway_payload.hpp"
#include "net/http_client.hpp"
#include "net/http_status.hpp"

namespace engine::discord_bot {
namespace {

constexpr std::size_t kShownGatewayBodyBytes = 200;

// Gives a wait only for status 429. Any other status gives none, so a failure that is not a rate
// limit carries no retry wait.
std::optional<std::chrono::milliseconds> rate_limit_wait(const net::http::Response& response,
                                                         std::chrono::milliseconds cap) {
    if (response.status != 429) return std::nullopt;
    // The JSON body's `retry_after` is tried first, and only when the body is an object. When it
    // gives no wait, the `retry-after` header is read instead, and a missing header is passed on
    // as an empty string.
    if (auto body = core::json_parse::parse(response.body); body && body->is_object())
        if (auto wait = chat_transport::retry_after(body->value("retry_after", nlohmann::json()), cap)) return wait;
    return chat_transport::retry_after_header(response.header("retry-after").value_or(""), cap);
}

}  // namespace

std::expected<std::string, GatewayUrlFailure> get_gateway_url(const GatewayUrlRequest& request, std::stop_token stop) {
    const net::http::Request get{
        .method = "GET",
        .url = request.api_base + "/api/v10/gateway/bot",
        .headers = {{"Authorization", "Bot " + request.token}},
        .timeout = request.limit,
    };
    auto response = net::http::transfer(get, stop);
    // A transport error is not an answer from the server, so it carries no retry wait.
    if (!response) return std::unexpected(GatewayUrlFailure{.text = "HTTP error: " + response.error().text});
    if (!response->ok()) {
        // Only the first 200 bytes of the body go into the message, which keeps a large error page
        // out of the text.
        const auto body = core::text_cut::head_bytes(response->body, kShownGatewayBodyBytes);
        return std::unexpected(GatewayUrlFailure{
            .text = fmt::format("Discord API returned {} — check your bot token. Body: {}",
                                net::http::status_text(response->status), body),
            .retry_after = rate_limit_wait(*response, request.retry_after_cap),
        });
    }
    auto url = read_gateway_info(response->body);
    if (!url) {
        // The missing-URL case is recognised by an exact match on the parser's message. If that
        // message ever reads differently, the error gets the "JSON parse error: " prefix instead.
        const bool missing = url.error() == "No gateway URL in response";
        return std::unexpected(GatewayUrlFailure{.text = missing ? url.error() : "JSON parse error: " + url.error()});
    }
    // The URL is parsed here only to reject a scheme or host the socket can't use. The URL string
    // is returned unchanged, not the parsed address.
    if (auto address = read_gateway_address(*url); !address)
        return std::unexpected(GatewayUrlFailure{.text = "Unusable gateway URL: " + address.error()});
    return std::move(*url);
}

}  // namespace engine::discord_bot
