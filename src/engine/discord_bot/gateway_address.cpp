#include "engine/discord_bot/gateway_address.hpp"

#include <fmt/format.h>

#include "core/url_origin.hpp"

namespace engine::discord_bot {

core::Result<GatewayAddress> read_gateway_address(std::string_view url) {
    const bool secure = url.starts_with("wss://");
    if (!secure && !url.starts_with("ws://")) return core::fail("gateway address is not a ws:// or wss:// URL");
    const std::string_view rest = url.substr(secure ? 6 : 5);
    // The origin reader knows http(s); the authority rules are the same.
    const auto origin = core::url_origin::parse(std::string(secure ? "https://" : "http://") + std::string(rest));
    if (!origin) return core::fail("gateway address is not a valid URL");
    if (!secure && !core::url_origin::is_loopback(*origin))
        return core::fail("gateway address must be wss:// (ws:// only for loopback)");
    const auto path = rest.find_first_of("/?#");
    std::string target = path == std::string_view::npos ? "/" : std::string(rest.substr(path));
    if (auto fragment = target.find('#'); fragment != std::string::npos) target.erase(fragment);
    if (target.empty() || target.front() != '/') target.insert(0, "/");
    return GatewayAddress{.secure = secure,
                          .host = origin->host,
                          .port = origin->port.empty() ? (secure ? "443" : "80") : origin->port,
                          .target = std::move(target)};
}

}  // namespace engine::discord_bot
