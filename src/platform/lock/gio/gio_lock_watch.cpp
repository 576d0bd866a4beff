// The lock layer over GIO's D-Bus client. The watch owns a main context and a
// thread that runs it (the program's shell runs no GLib loop of its own); every
// subscription is made on that thread, so every callback comes there too and
// the state below needs no lock.
#include <gio/gio.h>
#include <unistd.h>

#include <future>
#include <list>
#include <thread>

#include "core/log.hpp"
#include "platform/lock/lock.hpp"

namespace platform::lock {
namespace {

// Each synchronous bus call waits at most this long. The constructor waits for these calls, so
// this bounds how long creating a watch can block.
constexpr int kCallTimeoutMs = 1000;
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kLogin = "org.freedesktop.login1";

const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::platform::lock");
    return log;
}

struct ConnectionUnref {
    void operator()(GDBusConnection* connection) const { g_object_unref(connection); }
};
using Connection = std::unique_ptr<GDBusConnection, ConnectionUnref>;

std::string take_message(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

// Opens a private connection of its own and registers it on the bus. Turning off exit-on-close
// keeps a dropped bus from ending the process.
core::Result<Connection> connect(GBusType bus) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(bus, nullptr, &error);
    if (!address) return core::fail(take_message(error));
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* connection =
        g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error);
    g_free(address);
    if (!connection) return core::fail(take_message(error));
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return Connection(connection);
}

class GioLockWatch;

// A well-known name whose signals count only from its current owner.
struct FollowedName {
    // Back pointer used by the static callbacks to report lock changes.
    GioLockWatch* watch;
    // The bus the name lives on; it is also used to unsubscribe.
    GDBusConnection* connection;
    std::string name;
    std::string owner;  // the owner's unique name; empty while nobody owns it
    // Unsubscribed on the watch thread once the loop has stopped.
    std::vector<guint> subscriptions;
};

// Rejects a null sender and every signal while the name has no owner.
bool from_owner(const FollowedName& followed, const gchar* sender) {
    return !followed.owner.empty() && followed.owner == (sender ? sender : "");
}

class GioLockWatch final : public LockWatch {
public:
    // Blocks until run has made every subscription. `ready` lives on this stack, and run stops
    // touching it once it sets the value.
    GioLockWatch(LockEvents events, Connection session, Connection system)
        : events_(std::move(events)),
          session_(std::move(session)),
          system_(std::move(system)),
          context_(g_main_context_new()),
          loop_(g_main_loop_new(context_, FALSE)) {
        std::promise<void> ready;
        auto subscribed = ready.get_future();
        thread_ = std::thread([this, &ready] { run(ready); });
        subscribed.wait();
    }

    ~GioLockWatch() override {
        // Quitting through the context reaches the loop even before it runs.
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        // Joined before the loop and context are unreferenced, so the thread never uses them after
        // they are freed.
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    // Runs on the watch thread. Either callback may be empty.
    void report(bool locked) const {
        const auto& callback = locked ? events_.locked : events_.unlocked;
        if (callback) callback();
    }

private:
    void run(std::promise<void>& ready) {
        // Making the context thread-default here ties the subscriptions below to it, so their
        // callbacks are dispatched by this loop.
        g_main_context_push_thread_default(context_);
        for (const char* name : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"}) {
            // The owner is subscribed to and looked up before ActiveChanged is subscribed, so the
            // first accepted signal already has an owner to check against.
            auto& followed = follow(session_.get(), name);
            followed.subscriptions.push_back(g_dbus_connection_signal_subscribe(
                session_.get(), name, name, "ActiveChanged", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                on_active_changed, &followed, nullptr));
        }
        // Without a system bus only the screensaver names are followed.
        if (system_) follow_login_session();
        ready.set_value();
        g_main_loop_run(loop_);
        for (auto& followed : followed_)
            for (guint id : followed.subscriptions)
                g_dbus_connection_signal_unsubscribe(followed.connection, id);
        g_main_context_pop_thread_default(context_);
    }

    FollowedName& follow(GDBusConnection* connection, const char* name) {
        auto& followed = followed_.emplace_back(FollowedName{this, connection, name, {}, {}});
        // The NameOwnerChanged subscription is made before GetNameOwner is queried, so an
        // ownership change between the two is not lost. The arg0 filter limits it to this name.
        followed.subscriptions.push_back(g_dbus_connection_signal_subscribe(
            connection, kBusName, kBusName, "NameOwnerChanged", kBusPath, name, G_DBUS_SIGNAL_FLAGS_NONE,
            on_owner_changed, &followed, nullptr));
        GVariant* reply = g_dbus_connection_call_sync(
            connection, kBusName, kBusPath, kBusName, "GetNameOwner", g_variant_new("(s)", name),
            G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
        // An unowned name makes the call fail, and the owner stays empty until NameOwnerChanged
        // sets it.
        if (reply) {
            const gchar* owner = nullptr;
            g_variant_get(reply, "(&s)", &owner);
            // The string is borrowed from the reply, so it is copied before the reply is
            // unreferenced.
            followed.owner = owner;
            g_variant_unref(reply);
        }
        return followed;
    }

    // The login manager's session of this process, when the system bus answers.
    void follow_login_session() {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            system_.get(), kLogin, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
            "GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"),
            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
        if (!reply) {
            // The screensaver followings stay active; only lock hints from the login manager are
            // lost.
            logger()->info("No login session to follow: {}", take_message(error));
            return;
        }
        const gchar* path = nullptr;
        // The path is borrowed from the reply, so the subscription must be made before the unref
        // below.
        g_variant_get(reply, "(&o)", &path);
        auto& followed = follow(system_.get(), kLogin);
        // Watches property changes on this process's session object, filtered to the Session
        // interface.
        followed.subscriptions.push_back(g_dbus_connection_signal_subscribe(
            system_.get(), kLogin, "org.freedesktop.DBus.Properties", "PropertiesChanged", path,
            "org.freedesktop.login1.Session", G_DBUS_SIGNAL_FLAGS_NONE, on_properties_changed, &followed,
            nullptr));
        g_variant_unref(reply);
    }

    static void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer data) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
        const gchar* new_owner = nullptr;
        g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &new_owner);
        // The arguments are (name, old owner, new owner). An empty new owner means the name was
        // released, and then every signal is rejected until someone owns it again.
        static_cast<FollowedName*>(data)->owner = new_owner;
    }

    static void on_active_changed(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                  const gchar*, GVariant* parameters, gpointer data) {
        const auto& followed = *static_cast<FollowedName*>(data);
        if (!from_owner(followed, sender) || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
        gboolean active = FALSE;
        g_variant_get(parameters, "(b)", &active);
        // Active true reports locked, false reports unlocked.
        followed.watch->report(active);
    }

    static void on_properties_changed(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                      const gchar*, GVariant* parameters, gpointer data) {
        const auto& followed = *static_cast<FollowedName*>(data);
        if (!from_owner(followed, sender) || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
            return;
        // Child 1 is the dictionary of changed properties. The invalidated list is ignored, and a
        // change without LockedHint reports nothing.
        GVariant* changed = g_variant_get_child_value(parameters, 1);
        gboolean hint = FALSE;
        if (g_variant_lookup(changed, "LockedHint", "b", &hint)) followed.watch->report(hint);
        g_variant_unref(changed);
    }

    LockEvents events_;
    Connection session_;
    Connection system_;
    GMainContext* context_;
    GMainLoop* loop_;
    // Addresses stay stable because each subscription holds a pointer to its FollowedName.
    std::list<FollowedName> followed_;  // stable addresses: the subscriptions point at them
    std::thread thread_;
};

}  // namespace

// The session bus is required. A missing system bus is only logged, and the watch then runs
// without login-session lock hints.
core::Result<std::unique_ptr<LockWatch>> watch_screen_lock(LockEvents events) {
    auto session = connect(G_BUS_TYPE_SESSION);
    if (!session) return core::fail("No session bus: " + session.error());
    auto system = connect(G_BUS_TYPE_SYSTEM);
    if (!system) logger()->info("System bus not available: {}", system.error());
    return std::make_unique<GioLockWatch>(std::move(events), std::move(*session),
                                          system ? std::move(*system) : Connection());
}

}  // namespace platform::lock
