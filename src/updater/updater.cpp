#include "updater/updater.hpp"

#include <fmt/format.h>

#include "core/url_origin.hpp"
#include "net/http_client.hpp"
#include "updater/signature.hpp"

namespace updater {

Updater::Updater(context::UpdaterSettings settings, context::SemanticVersion running)
    : settings_(std::move(settings)), running_(running) {}

bool Updater::configured() const { return !settings_.endpoints.empty(); }

core::Result<std::string> Updater::manifest_url() const {
    if (!configured()) return core::fail("No update endpoint is configured (VESTREL_UPDATE_URL is not set)");
    const auto& url = settings_.endpoints.front();
    const auto origin = core::url_origin::parse(url);
    if (!origin || !core::url_origin::is_acceptable_service(*origin))
        return core::fail("VESTREL_UPDATE_URL must be an https:// address (http:// only for loopback)");
    return url;
}

core::Result<std::optional<UpdateOffer>> Updater::check(std::stop_token stop) const {
    const net::http::Request request{.method = "GET",
                                     .url = TRY(manifest_url()),
                                     .headers = {{"Accept", "application/json"}},
                                     .body = {},
                                     .timeout = kCheckTimeout};
    const auto response = TRY(net::http::send(request, stop));
    if (!response.ok()) return core::fail(fmt::format("The update server answered HTTP {}", response.status));
    auto offer = TRY(update_manifest::parse_manifest(response.body));
    const auto offered = context::parse_semantic_version(offer.version);
    if (!offered) return core::fail(fmt::format("The update manifest's version is {}", offered.error()));
    if (*offered <= running_) return std::optional<UpdateOffer>();
    return std::optional<UpdateOffer>(std::move(offer));
}

core::Result<void> Updater::verify(std::string_view package, std::string_view signature) const {
    return signature::verify(package, signature, settings_.pubkey);
}

}  // namespace updater
