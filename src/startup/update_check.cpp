#include "startup/update_check.hpp"

#include <nlohmann/json.hpp>

#include "core/log.hpp"

namespace startup {
namespace {

nlohmann::json text_or_null(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nullptr;
}

}  // namespace

void check_for_update_on_startup(const updater::Updater& updater, core::AppHandle& handle) {
    static auto log = core::logger_for("Vestrel::startup");
    if (!updater.configured()) {
        log->info("No update server is configured (VESTREL_UPDATE_URL is not set); not checking for updates");
        return;
    }
    log->info("🔍 Checking for updates...");
    if (auto url = updater.manifest_url(); !url) {
        log->error("❌ Failed to get updater: {}", url.error());
        return;
    }
    const auto offer = updater.check();
    if (!offer) {
        log->error("❌ Error checking for updates: {}", offer.error());
        return;
    }
    if (!*offer) {
        log->info("✅ App is up to date");
        return;
    }
    const auto& update = **offer;
    log->info("✅ Update available: {}", update.version);
    handle.emit("update-available", {{"version", update.version},
                                     {"date", text_or_null(update.date)},
                                     {"body", text_or_null(update.body)}});
}

}  // namespace startup
