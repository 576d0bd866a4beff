/*
 * Performs one getUpdates long poll. The URL asks the service to hold the request for up to 30
 * seconds, while request.limit bounds the whole transfer (45 seconds by default). Transport errors
 * get the prefix "HTTP error:" and unparsable bodies "JSON parse error:". An ok=false reply
 * carries the service's retry_after, capped by request.retry_after_cap.
 */
#include "engine/telegram_bot/fetch_updates.hpp"

#include <fmt/format.h>

#include "engine/chat_transport/retry_after.hpp"
#include "net/http_client.hpp"

namespace engine::telegram_bot {

std::expected<std::vector<TgUpdate>, PollFailure> fetch_updates(const PollRequest& request, std::stop_token stop) {
    const net::http::Request get{
        .method = "GET",
        .url = fmt::format("{}/bot{}/getUpdates?offset={}&timeout=30", request.api_base, request.token, request.offset),
        .timeout = request.limit,
    };
    auto response = net::http::transfer(get, stop);
    if (!response) return std::unexpected(PollFailure{.text = "HTTP error: " + response.error().text});
    // The status is not looked at: an error status with a JSON body is judged by its "ok".
    auto reply = read_tg_response(response->body);
    if (!reply) return std::unexpected(PollFailure{.text = "JSON parse error: " + reply.error()});
    if (!reply->ok)
        return std::unexpected(PollFailure{
            .text = "Telegram API returned ok=false — check your bot token",
            .retry_after = chat_transport::retry_after(reply->retry_after, request.retry_after_cap),
        });
    // On success only the update list is returned; the caller advances the offset from it.
    return std::move(reply->result);
}

}  // namespace engine::telegram_bot
