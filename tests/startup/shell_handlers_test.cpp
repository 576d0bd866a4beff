/*
 * Tests the startup shell handlers against a fake shell: tray clicks hide or raise the main
 * window, closing only hides it, quitting exits with zero, and no handler removes the lock file.
 * The fixture registers the window, run, tray menu and tray event handlers on a FakeShell, then
 * takes a single-instance lock in a temporary folder and hands it to hold_lock_file, so each test
 * starts with a held lock. Raising waits run on a manual clock with auto advance, so their total
 * can be read back exactly. The quit tests take the process-wide run slot to check that an exit
 * stops the run, waits for it, and goes on once it ends or the wait lapses.
 */
#include "startup/shell_handlers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/automation_agent_engine/run_slot.hpp"
#include "startup/orderly_exit.hpp"
#include "startup/single_instance.hpp"
#include "support/scoped_stop_flag.hpp"
#include "platform/shell/fake/fake_shell.hpp"
#include "support/manual_clock.hpp"
#include "support/temp_dir.hpp"

namespace startup {
namespace {

using platform::shell::ButtonState;
using platform::shell::FakeShell;
using platform::shell::FakeWindow;
using platform::shell::MouseButton;
using platform::shell::TrayEvent;
using platform::shell::WindowState;
using Calls = std::vector<std::string>;

// Expected calls when a window that is not minimised is raised: it is shown, focused, then pinned
// on top and unpinned; the pin and unpin pair is what the 200 ms test times.
const Calls kBringToFront = {"show", "set_focus", "set_always_on_top(true)", "set_always_on_top(false)"};
// The same order as kBringToFront, with unminimize after show, for a window that reports itself
// minimised.
const Calls kRestoreToFront = {"show", "unminimize", "set_focus", "set_always_on_top(true)",
                               "set_always_on_top(false)"};

// Wires the handlers as the builder and setup do, holds a lock file, and runs
// the waits of the tray handler on a manual clock that moves as they sleep.
class ShellHandlers : public ::testing::Test {
protected:
    // Handlers are registered before any event is fed, so every window, run, tray menu and tray
    // event in the tests reaches them.
    void SetUp() override {
        shell.on_window_event(on_window_event);
        shell.run({}, [this](platform::shell::RunEvent& e) { on_run_event(shell, e); });
        ASSERT_TRUE(shell.create_tray({.id = "t",
                                       .on_menu = [this](const std::string& id) { on_tray_menu(shell, id); },
                                       .on_event = [this](const TrayEvent& e) { on_tray_event(shell, e); }}));
        // The lock is taken last and kept by hold_lock_file, so lock_file_exists checks the very
        // file the handlers must leave in place.
        auto lock = check_single_instance(dir.path());
        ASSERT_TRUE(lock);
        hold_lock_file(std::move(*lock));
    }
    // Releases the held lock so the next test's SetUp can take its own.
    void TearDown() override { cleanup_lock_file(); }
    bool lock_file_exists() const { return std::filesystem::exists(dir / kLockFileName); }

    test_support::TempDir dir;
    test_support::ScopedManualClock clock{{.auto_advance = true}};
    FakeShell shell;
};

// One row of the tray table: the main window's state before the event, the fake window calls made
// to fail, and the calls expected afterwards.
struct TrayCase {
    std::string name;
    WindowState state;
    TrayEvent event;
    std::vector<std::string> failing;
    Calls expected;
};

TEST_F(ShellHandlers, TrayClickTogglesOrRaisesTheMainWindow) {
    const TrayEvent left_up{TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Up};
    const WindowState front{.visible = true, .focused = true};
    const WindowState behind{.visible = true};
    const WindowState minimized{.visible = true, .minimized = true};
    const WindowState hidden{};
    // Only a Click of the left button on release acts. A failing is_focused gives a raise rather
    // than a hide, a failing is_visible counts as hidden, and a failing is_minimized skips
    // unminimize; a failing show or set_focus does not stop the later calls.
    const TrayCase cases[] = {
        {"in front and focused: hidden", front, left_up, {}, {"hide"}},
        {"behind another window: raised", behind, left_up, {}, kBringToFront},
        {"minimised: restored and raised", minimized, left_up, {}, kRestoreToFront},
        {"hidden: shown and raised", hidden, left_up, {}, kBringToFront},
        {"focus unknown: raised, not hidden", front, left_up, {"is_focused"}, kBringToFront},
        {"visibility unknown counts as hidden", front, left_up, {"is_visible"}, kBringToFront},
        {"minimised unknown counts as not minimised", minimized, left_up, {"is_minimized"}, kBringToFront},
        {"failing operations do not stop the next", hidden, left_up, {"show", "set_focus"}, kBringToFront},
        {"right click: menu only",
         front,
         {TrayEvent::Kind::Click, MouseButton::Right, ButtonState::Up},
         {},
         {}},
        {"middle click", hidden, {TrayEvent::Kind::Click, MouseButton::Middle, ButtonState::Up}, {}, {}},
        {"left press", hidden, {TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Down}, {}, {}},
        {"double click", hidden, {TrayEvent::Kind::DoubleClick, MouseButton::Left, ButtonState::Up}, {}, {}},
        {"pointer enters", hidden, {TrayEvent::Kind::Enter}, {}, {}},
        {"pointer moves", hidden, {TrayEvent::Kind::Move}, {}, {}},
        {"pointer leaves", hidden, {TrayEvent::Kind::Leave}, {}, {}},
    };
    for (const auto& c : cases) {
        // Each case adds its own main window, so main.calls() holds only the calls this one event
        // caused.
        FakeWindow& main = shell.add_window("main", c.state);
        for (const auto& call : c.failing) main.fail(call);
        shell.tray_event(c.event);
        EXPECT_EQ(main.calls(), c.expected) << c.name;
    }
}

TEST_F(ShellHandlers, RaisingKeepsTheWindowOnTopForTwoShortWaitsOnly) {
    FakeWindow& main = shell.add_window("main", {});
    shell.tray_event({TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Up});
    // A hidden window is raised; both waits add up to 200 ms, after which it is no longer on top
    // but stays visible and focused.
    EXPECT_EQ(clock->elapsed(), std::chrono::milliseconds(200));
    EXPECT_FALSE(main.state().always_on_top);
    EXPECT_TRUE(main.state().visible && main.state().focused);
}

TEST_F(ShellHandlers, TrayClickWithoutMainWindowDoesNothing) {
    shell.tray_event({TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Up});
    // With no window named main the handler makes no wait, so the clock has not moved.
    EXPECT_EQ(clock->elapsed(), std::chrono::milliseconds(0));
}

TEST_F(ShellHandlers, ClosingTheWindowHidesItAndKeepsRunning) {
    FakeWindow& main = shell.add_window("main", {.visible = true, .focused = true});
    // The close is refused (false) and turned into a hide; the lock stays and no exit code is set,
    // so a later tray click brings the window back.
    EXPECT_FALSE(shell.request_close("main"));
    EXPECT_EQ(main.calls(), Calls{"hide"});
    EXPECT_TRUE(lock_file_exists());
    EXPECT_FALSE(shell.exit_code());

    shell.tray_event({TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Up});
    EXPECT_TRUE(main.state().visible && main.state().focused);
}

// Until the process has ended a second copy must find it running, so no
// handler removes the lock file (the process entry does, last).
TEST_F(ShellHandlers, QuitExitsWithZeroAndLeavesTheLockFileToTheProcessEnd) {
    // The about item does not exit; quit sets exit code 0 while the lock file stays for the
    // process end to remove.
    shell.choose_tray_item("about");
    EXPECT_FALSE(shell.exit_code());

    shell.choose_tray_item("quit");
    EXPECT_EQ(shell.exit_code(), 0);
    EXPECT_TRUE(lock_file_exists());
}

TEST_F(ShellHandlers, ExitWithoutCodeIsPreventedAndAnExitWithACodeProceeds) {
    // An exit request with no code is prevented, while exit(3) goes through and keeps its code.
    EXPECT_FALSE(shell.request_exit_without_code());
    shell.exit(3);
    EXPECT_EQ(shell.exit_code(), 3);
    EXPECT_TRUE(lock_file_exists());
}

TEST_F(ShellHandlers, DestroyedWindowKeepsTheLockFile) {
    shell.add_window("main", {.visible = true});
    shell.destroy_window("main");
    EXPECT_TRUE(lock_file_exists());
}

// Quit while an automation runs: the run is stopped, and the exit goes on
// once it has ended.
TEST_F(ShellHandlers, QuitWhileARunHoldsTheSlotWaitsForItsEnd) {
    // The stop flag is reset for this test, and the lease makes the quit find a run in progress.
    test_support::ScopedStopFlag stop_flag(false);
    auto lease = engine::automation_agent_engine::RUN_SLOT().take();
    ASSERT_TRUE(lease) << lease.error();

    shell.choose_tray_item("quit");
    EXPECT_FALSE(shell.exit_code()) << "the exit waits for the run";
    EXPECT_TRUE(lease->stop_token().stop_requested());

    std::move(*lease).give_back({});
    // Posted tasks run until the exit code appears; twice kQuitWaitForRun bounds the loop, so a
    // quit that never goes on fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + 2 * kQuitWaitForRun;
    while (!shell.exit_code() && std::chrono::steady_clock::now() < deadline) {
        shell.run_posted();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(shell.exit_code(), 0);
}

// A run that does not end within the quit's wait is left behind: the exit goes on.
TEST(QuitState, TheExitGoesOnWhenTheRunDoesNotEndInTime) {
    using platform::shell::RunEvent;
    test_support::ScopedStopFlag stop_flag(false);
    FakeShell shell;
    // A 20 ms wait; the run handler passes only exit requests that carry a code and prevents the
    // exit whenever on_exit_request returns false.
    QuitState quit(std::chrono::milliseconds(20));
    shell.run({}, [&](RunEvent& event) {
        if (event.kind == RunEvent::Kind::ExitRequested && event.exit_code &&
            !quit.on_exit_request(shell, *event.exit_code))
            event.prevent_exit();
    });
    auto lease = engine::automation_agent_engine::RUN_SLOT().take();
    ASSERT_TRUE(lease) << lease.error();

    // With the lease held the first exit is prevented and the run asked to stop; the loop then
    // runs posted tasks until the 20 ms wait lapses, with 30 s only as a bound.
    shell.exit(0);
    EXPECT_FALSE(shell.exit_code()) << "the exit waits for the run";
    EXPECT_TRUE(lease->stop_token().stop_requested());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!shell.exit_code() && std::chrono::steady_clock::now() < deadline) {
        shell.run_posted();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(shell.exit_code(), 0);
    // The slot still being held shows the exit did not wait for the run; giving the lease back
    // afterwards frees the slot for later tests.
    EXPECT_TRUE(engine::automation_agent_engine::RUN_SLOT().held()) << "the run never ended";
    std::move(*lease).give_back({});
}

TEST_F(ShellHandlers, ReopenShowsTheWindowOnlyWhenNoneIsVisible) {
    struct Case {
        WindowState state;
        Calls expected;
    };
    // Only a hidden window is shown and focused; a visible one, even minimised, gets no calls.
    const Case cases[] = {
        {{}, {"show", "set_focus"}},
        {{.visible = true, .minimized = true}, {}},
        {{.visible = true, .focused = true}, {}},
    };
    for (const auto& c : cases) {
        FakeWindow& main = shell.add_window("main", c.state);
        shell.reopen();
        EXPECT_EQ(main.calls(), c.expected);
    }
}

}  // namespace
}  // namespace startup
