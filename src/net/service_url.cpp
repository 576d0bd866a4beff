#include "net/service_url.hpp"

#include <fmt/format.h>

#include "core/deployment.hpp"
#include "core/url_origin.hpp"

namespace net {

core::Result<std::string> service_base_url(const char* env_name, std::string_view public_default) {
    const auto configured = core::deployment::value(env_name);
    std::string url = configured ? *configured : std::string(public_default);
    if (url.empty()) return core::fail(fmt::format("{} is not set: no address is configured for this service", env_name));
    while (url.ends_with('/')) url.pop_back();
    const auto origin = core::url_origin::parse(url);
    if (url.starts_with("https://") || (origin && core::url_origin::is_acceptable_service(*origin)))
        return url;
    return core::fail(fmt::format("{} must be an https:// address (http:// only for loopback)", env_name));
}

core::Result<std::string> service_base_url(const char* env_name) { return service_base_url(env_name, ""); }

}  // namespace net
