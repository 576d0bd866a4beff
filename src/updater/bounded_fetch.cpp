#include "updater/bounded_fetch.hpp"

#include <fmt/format.h>

#include "core/url_origin.hpp"
#include "net/http_client.hpp"

namespace updater::bounded_fetch {

core::Result<std::string> fetch(std::string_view url, std::string_view accept, Limits limits,
                                std::stop_token stop) {
    const auto origin = core::url_origin::parse(url);
    if (!origin || !core::url_origin::is_acceptable_service(*origin))
        return core::fail(fmt::format("The update address {} is not https (http only for loopback)", url));
    const net::http::Request request{.method = "GET",
                                     .url = std::string(url),
                                     .headers = {{"Accept", std::string(accept)}},
                                     .body = {},
                                     .timeout = limits.timeout,
                                     .max_body_bytes = limits.max_bytes};
    std::string body;
    const auto response = net::http::stream(
        request,
        [&](std::string_view chunk) {
            body.append(chunk);
            return true;
        },
        stop);
    if (!response && response.error().kind == net::http::TransportError::Kind::TooLarge)
        return core::fail(fmt::format("The update server sent more than {} bytes", limits.max_bytes));
    if (!response) return core::fail(response.error().text);
    if (!response->ok()) return core::fail(fmt::format("The update server answered HTTP {}", response->status));
    return body;
}

}  // namespace updater::bounded_fetch
