/*
 * Posts text to a Discord channel through its REST API, and removes a leading mention from
 * incoming text. The base URL comes from service_base_url, called with the VESTREL_DISCORD_URL key
 * and the Discord address as its default.
 */
#include "engine/discord_bot/discord_send.hpp"

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/replace_all.hpp"
#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/discord_bot/discord_message.hpp"
#include "net/http_status.hpp"
#include "net/service_url.hpp"

namespace engine::discord_bot {

namespace {

constexpr std::size_t kShownBodyBytes = 200;

}  // namespace

core::Result<std::string> discord_api_base() {
    return net::service_base_url("VESTREL_DISCORD_URL", "https://discord.com");
}

// The channel id is checked before anything is built, so a bad id sends nothing. The text is
// limited to kLongestText by outgoing_text before it goes into the JSON body.
core::Result<void> discord_send(const std::string& token, const std::string& channel_id, std::string_view text,
                                const chat_bot::SendOptions& options) {
    // The id goes into the URL path.
    if (!is_channel_id(channel_id)) return core::fail("sendMessage failed: invalid channel id");
    const auto base = TRY(discord_api_base());
    nlohmann::json body{{"content", chat_bot::outgoing_text(text, kLongestText)}};
    net::http::Request request{.url = base + "/api/v10/channels/" + channel_id + "/messages",
                               .headers = {{"Authorization", "Bot " + token}, {"Content-Type", "application/json"}},
                               .body = body.dump()};
    auto sent = chat_bot::post_chat_message(std::move(request), token, options);
    if (!sent) {
        // Only failures that carry an HTTP status are logged, with the token masked in the body
        // and the body cut to 200 bytes. In every failure the caller gets the error text.
        if (sent.error().status != 0) {
            // A body that echoes the request must not put the token into the log.
            const auto scrubbed = token.empty() ? sent.error().body : core::replace_all(sent.error().body, token, "***");
            const auto body = core::text_cut::head_bytes(scrubbed, kShownBodyBytes);
            core::logger_for("Vestrel::engine::discord_bot")
                ->warn("[DiscordBot] Send message failed ({}): {}", net::http::status_text(sent.error().status), body);
        }
        return core::fail(std::move(sent.error().text));
    }
    return {};
}

// Removes only a leading mention: text that starts with <@ loses everything up to the first >,
// then its leading white space. Example: "<@123> hi" gives "hi", while "hi <@123>" stays as it is.
// Text that starts with <@ but has no > comes back trimmed.
std::string strip_bot_mention(std::string_view text) {
    const auto trimmed = core::utf8::trim(text);
    const auto close = trimmed.find('>');
    if (!trimmed.starts_with("<@") || close == std::string_view::npos) return std::string(trimmed);
    return std::string(core::utf8::trim_start(trimmed.substr(close + 1)));
}

}  // namespace engine::discord_bot
