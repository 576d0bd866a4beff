/*
 * Parses an absolute http or https address into an Origin with lower-case scheme and host, and
 * judges whether it may name a service. parse consumes rest in order, first the scheme, then the
 * host, then an optional port. It rejects anything left over that does not start a path, query or
 * fragment. text and websocket_text rebuild the address from the three parts, and
 * is_acceptable_service builds on is_loopback.
 */
#include "core/url_origin.hpp"

#include <algorithm>
#include <cctype>

namespace core::url_origin {
namespace {

bool is_host_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

std::string Origin::text() const { return scheme + "://" + host + (port.empty() ? "" : ":" + port); }

std::string Origin::websocket_text() const {
    return (scheme == "https" ? "wss://" : "ws://") + host + (port.empty() ? "" : ":" + port);
}

std::optional<Origin> parse(std::string_view url) {
    const auto separator = url.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    Origin origin{.scheme = lower(url.substr(0, separator)), .host = {}, .port = {}};
    if (origin.scheme != "http" && origin.scheme != "https") return std::nullopt;
    std::string_view rest = url.substr(separator + 3);

    // "[::1]" is matched exactly; any other bracketed host fails below, since "[" is no host
    // character and the host would be empty.
    if (rest.starts_with("[::1]")) {
        origin.host = "[::1]";
        rest.remove_prefix(origin.host.size());
    } else {
        const auto host_end = std::ranges::find_if_not(rest, is_host_char) - rest.begin();
        if (host_end == 0) return std::nullopt;
        origin.host = lower(rest.substr(0, host_end));
        rest.remove_prefix(host_end);
    }
    if (rest.starts_with(':')) {
        rest.remove_prefix(1);
        const auto digits = std::ranges::find_if_not(rest, is_digit) - rest.begin();
        // One to five digits: "host:" and "host:123456" give no origin.
        if (digits == 0 || digits > 5) return std::nullopt;
        origin.port = std::string(rest.substr(0, digits));
        rest.remove_prefix(digits);
    }
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#')
        return std::nullopt;
    return origin;
}

bool is_loopback(const Origin& origin) {
    return origin.host == "127.0.0.1" || origin.host == "localhost" || origin.host == "[::1]";
}

bool is_acceptable_service(const Origin& origin) {
    return origin.scheme == "https" || (origin.scheme == "http" && is_loopback(origin));
}

}  // namespace core::url_origin
