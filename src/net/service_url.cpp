#include "net/service_url.hpp"

#include <cstdlib>

#include <fmt/format.h>

namespace net {
namespace {

bool is_loopback_http(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (!url.starts_with(scheme)) return false;
    std::string_view rest = url.substr(scheme.size());
    for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"}) {
        if (rest.starts_with(host)) {
            std::string_view after = rest.substr(host.size());
            if (after.empty() || after.front() == ':' || after.front() == '/') return true;
        }
    }
    return false;
}

}  // namespace

core::Result<std::string> service_base_url(const char* env_name, std::string_view public_default) {
    const char* configured = std::getenv(env_name);
    std::string url = (configured && *configured) ? configured : std::string(public_default);
    if (url.empty()) return core::fail(fmt::format("{} is not set: no address is configured for this service", env_name));
    while (url.ends_with('/')) url.pop_back();
    if (url.starts_with("https://") || is_loopback_http(url)) return url;
    return core::fail(fmt::format("{} must be an https:// address (http:// only for loopback)", env_name));
}

core::Result<std::string> service_base_url(const char* env_name) { return service_base_url(env_name, ""); }

}  // namespace net
