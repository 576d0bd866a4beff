// The lock layer against a session bus of the test's own: a stand-in that owns
// the screen saver's name announces the lock, and a connection that does not
// own it is not believed.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/lock/lock.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

// The spawned daemon is given the test's own environment through this.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// A dbus-daemon serving a socket in a temporary folder, ended with the test.
class SessionBus {
public:
    // Starts the daemon with --nofork so the spawned pid stays the daemon itself and the
    // destructor's signal reaches it, then waits for the socket file, since clients cannot connect
    // before it exists.
    SessionBus() {
        const std::string socket = (dir / "bus").string();
        address = "unix:path=" + socket;
        const std::string listen = "--address=" + address;
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(), nullptr};
        EXPECT_EQ(posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        // Polls every 10 ms, up to 500 times, so the wait lasts at most about five seconds before
        // the check below reports failure.
        for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(std::filesystem::exists(socket)) << "the bus did not start";
    }
    // Ends and reaps the daemon so no bus process outlives the test.
    ~SessionBus() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

    test_support::TempDir dir;
    std::string address;

private:
    pid_t pid_ = 0;
};

// Each call opens its own connection that authenticates and registers with the bus, so two calls
// give two distinct unique names; the caller holds the reference and releases it with
// g_object_unref.
GDBusConnection* connect(const std::string& address) {
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* connection =
        g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
    EXPECT_NE(connection, nullptr);
    return connection;
}

// Requests `name` with no flags; a reply of 1 means this connection became the primary owner, so
// false covers both a failed call and a name that someone else already owns.
bool own(GDBusConnection* connection, const char* name) {
    GVariant* reply =
        g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 0u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!reply) return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1;
}

// Emits ActiveChanged with no destination, so it is broadcast, then flushes so the signal has left
// the connection before the test starts waiting for it.
void announce(GDBusConnection* connection, bool active) {
    ASSERT_TRUE(g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/ScreenSaver",
                                              "org.freedesktop.ScreenSaver", "ActiveChanged",
                                              g_variant_new("(b)", active), nullptr));
    ASSERT_TRUE(g_dbus_connection_flush_sync(connection, nullptr, nullptr));
}

// Collects lock events that arrive on the watcher's side under a mutex, and wakes waiters on each
// new one.
class Recorded {
public:
    platform::lock::LockEvents events() {
        return {.locked = [this] { add("locked"); }, .unlocked = [this] { add("unlocked"); }};
    }
    // Waits up to five seconds for `count` events.
    std::vector<std::string> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        // Returns when enough events arrived or after five seconds; in the second case the shorter
        // list makes the comparison fail instead of blocking the test.
        changed_.wait_for(lock, 5s, [&] { return seen_.size() >= count; });
        return seen_;
    }

private:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        seen_.push_back(std::move(event));
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> seen_;
};

TEST(LockWatch, FollowsTheOwnerOfTheScreenSaverNameOnly) {
    SessionBus bus;
    // Both buses point at addresses the test controls; the system one names a socket nobody
    // serves.
    test_support::ScopedEnv env{
        {"DBUS_SESSION_BUS_ADDRESS", bus.address},
        {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (bus.dir / "no-system-bus").string()}};
    GDBusConnection* screen_saver = connect(bus.address);
    GDBusConnection* impostor = connect(bus.address);
    // Only `screen_saver` owns the well-known name; `impostor` keeps just its unique name, and its
    // signals are expected to be ignored.
    ASSERT_TRUE(own(screen_saver, "org.freedesktop.ScreenSaver"));

    Recorded recorded;
    auto watch = platform::lock::watch_screen_lock(recorded.events());
    ASSERT_TRUE(watch.has_value()) << watch.error();

    announce(screen_saver, true);
    EXPECT_EQ(recorded.wait_for(1), std::vector<std::string>{"locked"});
    announce(impostor, false);
    announce(screen_saver, false);
    EXPECT_EQ(recorded.wait_for(2), (std::vector<std::string>{"locked", "unlocked"}))
        << "the impostor's signal is not believed";

    // The watch is ended before the two connections are released.
    watch->reset();
    g_object_unref(impostor);
    g_object_unref(screen_saver);
}

TEST(LockWatch, WithoutASessionBusItFails) {
    test_support::TempDir dir;
    // A socket path in an empty folder, so connecting fails and the error must carry the "No
    // session bus: " prefix.
    test_support::ScopedEnv env{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "none").string()}};
    auto watch = platform::lock::watch_screen_lock({});
    ASSERT_FALSE(watch.has_value());
    EXPECT_TRUE(watch.error().starts_with("No session bus: ")) << watch.error();
}

}  // namespace
