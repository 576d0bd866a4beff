#include "updater/updater.hpp"

#include <fmt/format.h>

#include "core/nofollow_file.hpp"
#include "core/url_origin.hpp"
#include "updater/signature.hpp"

namespace updater {

Updater::Updater(context::UpdaterSettings settings, context::SemanticVersion running, std::filesystem::path target,
                 Options options)
    : settings_(std::move(settings)), running_(running), target_(std::move(target)), options_(options) {}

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
    const auto manifest = TRY(bounded_fetch::fetch(TRY(manifest_url()), "application/json", options_.manifest, stop));
    auto offer = TRY(update_manifest::parse_manifest(manifest));
    const auto offered = context::parse_semantic_version(offer.version);
    if (!offered) return core::fail(fmt::format("The update manifest's version is {}", offered.error()));
    if (*offered <= running_) return std::optional<UpdateOffer>();
    return std::optional<UpdateOffer>(std::move(offer));
}

core::Result<void> Updater::verify(std::string_view package, std::string_view signature) const {
    return signature::verify(package, signature, settings_.pubkey);
}

core::Result<void> Updater::download_and_install(const UpdateOffer& offer, std::stop_token stop) const {
    std::unique_lock guard(installing_, std::try_to_lock);
    if (!guard.owns_lock()) return core::fail("Another update is being installed");
    return install(offer, stop);
}

core::Result<void> Updater::install(const UpdateOffer& offer, std::stop_token stop) const {
    if (!offer.package)
        return core::fail(fmt::format("The update {} offers no package for {}", offer.version,
                                      update_manifest::kPlatform));
    if (target_.empty()) return core::fail("The running program's file is unknown");
    const auto package =
        TRY(bounded_fetch::fetch(offer.package->url, "application/octet-stream", options_.package, stop));
    TRY_VOID(verify(package, offer.package->signature));
    const auto folder = target_.parent_path();
    auto written = [&]() -> core::Result<void> {
        const auto fd = TRY(core::open_folder_beneath(folder, {}, std::nullopt));
        return core::replace_file_in(fd, target_.filename().string(), package);
    }();
    if (!written)
        return core::fail(fmt::format("Cannot write the new version into {}: {}", folder.string(), written.error()));
    return {};
}

}  // namespace updater
