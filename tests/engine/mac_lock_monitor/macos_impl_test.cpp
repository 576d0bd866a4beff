// Registration of the lock monitor: tried once per process; without a session
// bus one warning and the flag stays false.
#include "engine/mac_lock_monitor/macos_impl.hpp"

#include <gtest/gtest.h>

#include "core/log.hpp"
#include "engine/mac_lock_monitor/is_locked.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace monitor = engine::mac_lock_monitor;

// REGISTERED is process-wide, so this must be the first registration in the process. The bus
// address names a socket in an empty temp dir, so connecting fails. Two calls give one warning,
// because the second call does not retry. The flag still ends up set and the lock state stays
// unlocked.
TEST(LockMonitor, RegisterOnceTriesOnceAndWarnsWithoutABus) {
    ASSERT_FALSE(monitor::macos_impl::REGISTERED) << "this is the process's one registration";
    test_support::TempDir dir;
    test_support::ScopedEnv env{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "none").string()}};
    test_support::LogCapture log(core::logger_for("Vestrel::engine::mac_lock_monitor"));

    monitor::macos_impl::register_once();
    monitor::macos_impl::register_once();
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("warning [mac_lock_monitor] No session bus: ")) << lines[0];
    EXPECT_NE(lines[0].find(" — lock pause disabled"), std::string::npos) << lines[0];
    EXPECT_TRUE(monitor::macos_impl::REGISTERED);
    EXPECT_FALSE(monitor::IS_LOCKED);
}

TEST(LockMonitor, TheCallbacksSetAndClearTheFlag) {
    // Starts with on_unlocked so the flag has a known value whatever ran before.
    monitor::macos_impl::on_unlocked();
    EXPECT_FALSE(monitor::IS_LOCKED);
    monitor::macos_impl::on_locked();
    EXPECT_TRUE(monitor::IS_LOCKED);
    monitor::macos_impl::on_unlocked();
    EXPECT_FALSE(monitor::IS_LOCKED);
}

}  // namespace
