#include "engine/telegram_bot/tg_send.hpp"

#include <nlohmann/json.hpp>

#include "core/utf8.hpp"
#include "net/service_url.hpp"

namespace engine::telegram_bot {

core::Result<void> tg_send(const std::string& token, std::int64_t chat_id, std::string_view text,
                           const chat_bot::SendOptions& options) {
    const auto base = TRY(net::service_base_url("VESTREL_TELEGRAM_URL", "https://api.telegram.org"));
    nlohmann::ordered_json body{{"chat_id", chat_id}, {"text", core::utf8::cut_bytes(text, kLongestText)}};
    net::http::Request request{.url = base + "/bot" + token + "/sendMessage",
                               .headers = {{"Content-Type", "application/json"}},
                               .body = body.dump()};
    auto sent = chat_bot::post_chat_message(std::move(request), token, options);
    if (!sent) return core::fail(std::move(sent.error().text));
    return {};
}

std::string strip_markdown(std::string_view text) { return std::string(text); }

}  // namespace engine::telegram_bot
