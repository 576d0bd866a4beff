#include "commands/update_commands.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "updater/registered_updater.hpp"

namespace commands::update_commands {
namespace {

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

struct CurrentOffer {
    std::shared_ptr<const updater::Updater> updater;
    std::optional<updater::UpdateOffer> offer;  // none: no newer version
};

// The registered updater's offer now, with the failure texts of both commands.
core::Result<CurrentOffer> current_offer() {
    auto registered = updater::registered_updater();
    if (!registered) return core::fail(fmt::format("Failed to get updater: {}", registered.error()));
    auto offer = (*registered)->check();
    if (!offer) return core::fail(fmt::format("Error checking for updates: {}", offer.error()));
    return CurrentOffer{std::move(*registered), std::move(*offer)};
}

}  // namespace

core::Result<nlohmann::ordered_json> check_for_updates(const Invocation&) {
    core::logger_for("Vestrel")->info("🔍 Manual update check requested");
    // An installation without an update server has no update to offer; that
    // is its normal state, not a failure for the page to warn about.
    if (const auto installed = updater::installed_updater(); installed && !installed->configured())
        return nlohmann::ordered_json(nullptr);
    const auto current = TRY(current_offer());
    if (!current.offer) return nlohmann::ordered_json(nullptr);
    const auto& offer = *current.offer;
    return nlohmann::ordered_json{
        {"version", offer.version}, {"date", text_or_null(offer.date)}, {"body", text_or_null(offer.body)}};
}

core::Result<nlohmann::ordered_json> install_update(const Invocation&) {
    static auto log = core::logger_for("Vestrel");
    log->info("📦 Installing update...");
    const auto current = TRY(current_offer());
    if (!current.offer) return core::fail("No update available");
    if (auto installed = current.updater->download_and_install(*current.offer); !installed)
        return core::fail(fmt::format("Failed to install update: {}", installed.error()));
    log->info("✅ Update installed successfully");
    return nlohmann::ordered_json(nullptr);
}

}  // namespace commands::update_commands
