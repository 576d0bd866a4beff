/*
 * Stores credentials in the desktop Secret Service through libsecret's blocking calls, under a
 * schema whose one attribute, setting_key, carries the credential's name. Every call owns a
 * CallDeadline whose watchdog thread cancels the call's GCancellable after five seconds, so a
 * keyring stuck on an unanswered prompt ends the call with an error instead of blocking it.
 * connect_secret_service first asks the session bus whether the service's name has an owner, and
 * hands out a store only then.
 */
#include "platform/secrets/secret_service/secret_service_store.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gio/gio.h>
#include <libsecret/secret.h>

namespace platform::secrets {
namespace {

constexpr auto call_time_limit = std::chrono::seconds(5);
constexpr int probe_time_limit_ms = 1000;

const SecretSchema* credential_schema() {
    static const SecretSchema schema = {
        "org.vestrel.Credential",
        SECRET_SCHEMA_NONE,
        {{"setting_key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    return &schema;
}

// Cancels a blocking call that outlives the time limit (a locked keyring may wait
// for a prompt nobody answers).
class CallDeadline {
public:
    // watchdog_ is declared last, so the mutex, condition variable and flag its thread uses are
    // built before that thread starts.
    CallDeadline() : cancellable_(g_cancellable_new()), watchdog_([this] { watch(); }) {}
    // Setting finished_ under the lock and waking the watchdog ends its wait early; joining before
    // the unref keeps the cancellable alive while the watchdog may still cancel it.
    ~CallDeadline() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        wake_.notify_one();
        watchdog_.join();
        g_object_unref(cancellable_);
    }
    GCancellable* cancellable() const { return cancellable_; }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        // wait_for returns false only when five seconds pass with finished_ still unset.
        if (!wake_.wait_for(lock, call_time_limit, [this] { return finished_; }))
            g_cancellable_cancel(cancellable_);
    }

    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::thread watchdog_;
};

// Also takes a null error, for a failed call that set none; e.g. a GError with message "x" gives
// "Secret service: x", and the error is freed here.
std::string take_message(GError* error) {
    std::string message = error ? error->message : "unknown secret service error";
    if (error) g_error_free(error);
    return "Secret service: " + message;
}

class SecretServiceStore final : public SecretStore {
public:
    core::Result<std::optional<std::string>> get(const std::string& name) override {
        CallDeadline deadline;
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(credential_schema(), deadline.cancellable(), &error,
                                                    "setting_key", name.c_str(), nullptr);
        if (error) return core::fail(take_message(error));
        // A null secret with no error means nothing is stored under name.
        if (!secret) return std::optional<std::string>();
        std::string value(secret);
        secret_password_free(secret);
        return std::optional<std::string>(std::move(value));
    }

    core::Result<void> set(const std::string& name, const std::string& value) override {
        CallDeadline deadline;
        GError* error = nullptr;
        const std::string label = "Vestrel " + name;
        if (!secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                        value.c_str(), deadline.cancellable(), &error, "setting_key", name.c_str(),
                                        nullptr))
            return core::fail(take_message(error));
        return {};
    }

    core::Result<void> remove(const std::string& name) override {
        CallDeadline deadline;
        GError* error = nullptr;
        secret_password_clear_sync(credential_schema(), deadline.cancellable(), &error, "setting_key",
                                   name.c_str(), nullptr);
        // Clearing a name that holds nothing reports no error, so it succeeds as the interface
        // requires.
        if (error) return core::fail(take_message(error));
        return {};
    }
};

bool secret_service_answers() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error) g_error_free(error);
        return false;
    }
    // NameHasOwner only reports whether the name is owned, with a one-second timeout, so the probe
    // does not wait for a service to be started.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        probe_time_limit_ms, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        if (error) g_error_free(error);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

}  // namespace

std::shared_ptr<SecretStore> connect_secret_service() {
    if (!secret_service_answers()) return nullptr;
    return std::make_shared<SecretServiceStore>();
}

}  // namespace platform::secrets
