/*
 * Sends one reply to a Telegram chat and turns completion markdown into plain text. tg_send builds
 * the sendMessage request from the base address, the token and the cut text, then hands it to the
 * chat core's poster. strip_markdown removes headings first, then "**", "__" and back-ticks, then
 * rewrites links, and finally trims the end.
 */
#include "engine/telegram_bot/tg_send.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/replace_all.hpp"
#include "core/utf8.hpp"
#include "net/service_url.hpp"

namespace engine::telegram_bot {

core::Result<std::string> telegram_api_base() {
    return net::service_base_url("VESTREL_TELEGRAM_URL", "https://api.telegram.org");
}

core::Result<void> tg_send(const std::string& token, std::int64_t chat_id, std::string_view text,
                           const chat_bot::SendOptions& options) {
    const auto base = TRY(telegram_api_base());
    nlohmann::ordered_json body{{"chat_id", chat_id}, {"text", chat_bot::outgoing_text(text, kLongestText)}};
    net::http::Request request{.url = base + "/bot" + token + "/sendMessage",
                               .headers = {{"Content-Type", "application/json"}},
                               .body = body.dump()};
    auto sent = chat_bot::post_chat_message(std::move(request), token, options);
    if (!sent) return core::fail(std::move(sent.error().text));
    return {};
}

namespace {

// Heading marks and the white space after them off every line that starts
// with "#". A text without a final line feed gets none, so that an unclosed
// link at its end does not take one in.
std::string without_headings(std::string_view text) {
    const bool final_feed = text.ends_with('\n');
    std::string out;
    while (!text.empty()) {
        const auto feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
        // A carriage return is dropped only from a line that ended in a line feed, so "a\r\nb"
        // gives "a\nb" while a final "\r" without a feed stays.
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('#')) {
            // A line of nothing but "#" marks becomes empty; "## Title" becomes "Title" once the
            // white space after the marks is trimmed.
            const auto title = line.find_first_not_of('#');
            line = title == std::string_view::npos ? std::string_view() : core::utf8::trim_start(line.substr(title));
        }
        out.append(line);
        out += '\n';
    }
    // Every line got a feed above, so the last one is taken back when the input had none.
    // Otherwise "[a](b" at the end would pull that feed into its target.
    if (!final_feed && !out.empty()) out.pop_back();
    return out;
}

// "[label](target)" written "label (target)"; anything else as it stands.
std::string rewrite_links(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '[') {
            out += text[at++];
            continue;
        }
        const auto close = text.find(']', at + 1);
        if (close == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        const auto label = text.substr(at + 1, close - at - 1);
        if (close + 1 < text.size() && text[close + 1] == '(') {
            const auto end = text.find(')', close + 2);
            // An unclosed target runs to the end of the text, so "[a](b" becomes "a (b)".
            const auto target = text.substr(close + 2, end == std::string_view::npos ? end : end - close - 2);
            out += fmt::format("{} ({})", label, target);
            at = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            // A bracketed label not followed by "(" is written back unchanged, for example
            // "[note]".
            out += fmt::format("[{}]", label);
            at = close + 1;
        }
    }
    return out;
}

}  // namespace

std::string strip_markdown(std::string_view text) {
    std::string plain = without_headings(text);
    plain = core::replace_all(core::replace_all(plain, "**", ""), "__", "");
    std::erase(plain, '`');
    return std::string(core::utf8::trim_end(rewrite_links(plain)));
}

}  // namespace engine::telegram_bot
