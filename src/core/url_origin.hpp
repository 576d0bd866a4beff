#pragma once
// The origin (scheme, host, port) of an http or https address, read strictly:
// a host is a name of letters, digits, dots and dashes, a dotted IPv4 address
// or "[::1]"; anything else is no origin. Service addresses are deployment
// values, so they pass through here before they reach a header or a request.

#include <optional>
#include <string>
#include <string_view>

namespace core::url_origin {

struct Origin {
    std::string scheme;  // "http" or "https", lower case
    std::string host;
    std::string port;  // decimal digits; empty when the address names none

    // "https://host" or "http://host:port"
    std::string text() const;
    // The same host and port on the WebSocket scheme of the same security ("wss" or "ws").
    std::string websocket_text() const;
};

// The origin of `url`; none when it is not an absolute http or https address
// with a host as above, optionally a port, then nothing or a path, query or fragment.
std::optional<Origin> parse(std::string_view url);

bool is_loopback(const Origin& origin);

// What a service address may be: https, or plain http to a loopback host.
bool is_acceptable_service(const Origin& origin);

}  // namespace core::url_origin
