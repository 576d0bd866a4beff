/*
 * Posts one chat reply and turns its outcome into a SendFailure. attempt sends the request once
 * and builds the failure text. post_chat_message sets the method and time limit and retries
 * exactly once after a 429, waiting as long as retry_after_of reads from that answer's body.
 * outgoing_text prepares the text before it goes into a request.
 */
#include "engine/chat_bot/send_message.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/clock.hpp"
#include "core/json_parse.hpp"
#include "core/replace_all.hpp"
#include "core/text_cut.hpp"
#include "core/typed_secrets.hpp"
#include "net/http_status.hpp"

namespace engine::chat_bot {

namespace {

constexpr long kTooManyRequests = 429;

// A transport error carries no status or body, and every occurrence of the secret in its text
// becomes *** so a token in the URL does not appear in the failure; an empty secret is left alone.
std::expected<void, SendFailure> attempt(const net::http::Request& request, std::string_view secret) {
    auto reply = net::http::transfer(request);
    if (!reply) {
        std::string text = std::move(reply.error().text);
        if (!secret.empty()) text = core::replace_all(text, secret, "***");
        return std::unexpected(SendFailure{.text = fmt::format("sendMessage failed: {}", text)});
    }
    if (reply->ok()) return {};
    return std::unexpected(SendFailure{.status = reply->status,
                                       .body = std::move(reply->body),
                                       .text = fmt::format("sendMessage failed: {}",
                                                           net::http::status_text(reply->status))});
}

}  // namespace

std::string outgoing_text(std::string_view text, std::size_t max_bytes) {
    return core::typed_secrets::masked(core::text_cut::head_bytes(text, max_bytes));
}

std::chrono::milliseconds retry_after_of(std::string_view body) {
    constexpr std::chrono::milliseconds kDefault{1000};
    auto parsed = core::json_parse::parse(body);
    if (!parsed || !parsed->is_object()) return kDefault;
    const nlohmann::json* seconds = nullptr;
    // The top-level key wins; parameters.retry_after is only looked at when the top has none.
    if (auto top = parsed->find("retry_after"); top != parsed->end()) seconds = &*top;
    else if (auto parameters = parsed->find("parameters"); parameters != parsed->end() && parameters->is_object())
        if (auto inner = parameters->find("retry_after"); inner != parameters->end()) seconds = &*inner;
    if (!seconds || !seconds->is_number()) return kDefault;
    const double value = seconds->get<double>();
    // Also keeps a huge or negative number from overflowing the conversion.
    if (!std::isfinite(value) || value <= 0) return kDefault;
    // The value is capped at one day before scaling and then rounded up: 2.5 gives 2500 ms, 0.0004
    // gives 1 ms and 100000 gives 86400000 ms.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(std::min(value, 86'400.0) * 1000)));
}

std::expected<void, SendFailure> post_chat_message(net::http::Request request, std::string_view secret,
                                                   const SendOptions& options) {
    request.method = "POST";
    request.timeout = options.timeout;
    auto sent = attempt(request, secret);
    // Success and every failure other than 429, transport errors included, return without a retry.
    if (sent || sent.error().status != kTooManyRequests) return sent;
    // The wait is the smaller of the body's ask and longest_retry_wait, so a 60 second ask waits
    // 30 s by default; the second attempt's outcome is returned whatever it is.
    core::clock().sleep_for(std::min(retry_after_of(sent.error().body), options.longest_retry_wait));
    return attempt(request, secret);
}

}  // namespace engine::chat_bot
