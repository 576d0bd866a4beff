/*
 * Decides what a credential's row holds, and reads or writes its value in the active secret store
 * through the process's secret cache, so a repeated read skips the store. store returns the row's
 * next content and resolve turns a row's content back into the value. The secret_mask and
 * cleared_mark row values steer both.
 */
#include "settings/credentials.hpp"

#include "core/log.hpp"
#include "platform/secrets/secrets.hpp"
#include "settings/secret_cache.hpp"

namespace settings::credentials {
namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto logger = core::logger_for("Vestrel::settings::credentials");
    return logger;
}

// Whether the row holds a credential (the value itself or the mask).
bool is_set(std::string_view stored) { return !stored.empty() && stored != cleared_mark; }

}  // namespace

std::string masked(std::string_view stored) { return is_set(stored) ? std::string(secret_mask) : std::string(); }

core::Result<std::string> resolve(const std::string& name, const std::string& stored) {
    // A cleared row reads as not set without asking the store.
    if (stored == cleared_mark) return std::string();
    // Anything but the mask is the value itself, kept in the row.
    if (stored != secret_mask) return stored;
    // A store failure is passed on; only a store that answers with nothing reads as empty.
    auto secret = TRY(kept_secret(name));
    if (!secret) {
        log()->warn("The secret store no longer holds {}; reading it as not set", name);
        return std::string();
    }
    return std::move(*secret);
}

core::Result<std::optional<std::string>> kept_secret(const std::string& name) {
    auto secrets = platform::secrets::active_store();
    if (!secrets) return core::fail("The secret store that keeps " + name + " is not available");
    auto& cache = secret_cache::secret_cache();
    // The write count from find goes to remember, so a write made between this lookup and the
    // store call keeps the read value out of the cache.
    const auto cached = cache.find(secrets, name);
    if (cached.value) return cached.value;
    auto secret = TRY(secrets->get(name));
    // Only found secrets are cached, so an absent one is asked of the store again next time.
    if (secret) cache.remember(secrets, name, *secret, cached);
    return secret;
}

core::Result<void> remove_secret(const std::string& name) {
    auto secrets = platform::secrets::active_store();
    // No active store is not a failure here; there is nothing to remove from.
    if (!secrets) return {};
    TRY_VOID(secrets->remove(name));
    secret_cache::secret_cache().replace(secrets, name, std::nullopt);
    return {};
}

core::Result<std::optional<std::string>> store(const std::string& name, const std::string& value,
                                               std::string_view stored) {
    if (value == secret_mask) return std::nullopt;
    auto secrets = platform::secrets::active_store();
    if (value.empty()) {
        // Empty over empty: nothing to remove, the row stays empty, and the store is not called.
        if (stored.empty()) return value;
        // The store that may keep the old secret cannot be asked now.
        if (!secrets) return std::string(cleared_mark);
        TRY_VOID(remove_secret(name));
        return std::string();
    }
    // Without a store the value itself goes into the row.
    if (!secrets) return value;
    TRY_VOID(secrets->set(name, value));
    // The cache changes only after the store has accepted the write.
    secret_cache::secret_cache().replace(secrets, name, value);
    return std::string(secret_mask);
}

}  // namespace settings::credentials
