/*
 * Checks the startup order and the setup sequence. The first tests compare the positions of named
 * steps in `builder_steps()` and `setup_steps()` against dependency pairs and step numbers. The
 * rest run `run_setup` against a `FakeShell` whose data folder does not exist yet, then check the
 * main window's calls, the tray, the private folders, the events passed on, the remote bridge and
 * the failures that end the sequence. The fixture holds the scoped handles and flags that setup
 * hands to the rest of the process, and an environment entry that keeps the bridge on loopback.
 */
#include "startup/setup_sequence.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "engine/remote_bridge/bridge_state.hpp"
#include "engine/terminal/executor/shared_state.hpp"
#include "platform/shell/fake/fake_shell.hpp"
#include "startup/builder.hpp"
#include "support/scoped_env.hpp"
#include "support/scoped_model_settings.hpp"
#include "support/scoped_stop_flag.hpp"
#include "support/scoped_run_slot_sharing.hpp"
#include "support/scoped_terminal_handle.hpp"
#include "support/temp_dir.hpp"

namespace startup {
namespace {

using platform::shell::FakeShell;

// The index of the step named `name`; fails the test when there is none.
template <class Context>
std::ptrdiff_t position(std::span<const Step<Context>> steps, std::string_view name) {
    // The lookup is by each step's `name`. A missing name gives `steps.size()` (end minus begin),
    // so the caller's comparison gets a number instead of an invalid iterator.
    const auto found = std::ranges::find(steps, name, &Step<Context>::name);
    // This failure is non-fatal, so a missing name also makes the order check in `expect_order`
    // fail: a missing later step gives size, which is not after the earlier one's index.
    EXPECT_NE(found, steps.end()) << "no step named " << name;
    return found - steps.begin();
}

// A step that uses what another step makes must run after it.
struct Dependency {
    std::string_view earlier;
    std::string_view later;
    // Used only in the failure message, to say why the order matters.
    std::string_view because;
};

template <class Context>
void expect_order(std::span<const Step<Context>> steps, std::span<const Dependency> dependencies) {
    // Each pair is checked on its own, so one misplaced step reports every dependency it breaks.
    for (const auto& d : dependencies)
        EXPECT_LT(position(steps, d.earlier), position(steps, d.later))
            << d.earlier << " must run before " << d.later << ": " << d.because;
}

TEST(StartupOrder, BuilderStepsRunAfterWhatTheyUse) {
    const Dependency dependencies[] = {
        {"login-shell environment", "logging", "the app folders follow the imported environment"},
        {"built-in context", "local asset server", "the server serves the context's assets"},
        {"built-in context", "logging", "the app folders are named by the context's identifier"},
        {"managed application state", "setup sequence", "the setup is handed the state"},
        {"built-in context", "updater", "the updater's endpoint and key come from the context"},
        {"updater", "setup sequence", "the setup's update check uses the updater"},
        {"managed application state", "build", "the command dispatcher is made with the state"},
        {"command dispatcher", "build", "building attaches the dispatcher to the shell"},
        {"window-event handler", "build", "building attaches the handler to the shell"},
        {"setup sequence", "run", "the event loop runs the setup"},
        {"build", "run", "the event loop is the built shell's"},
    };
    // The builder runs its steps in this vector's order, so index order is run order.
    expect_order(builder_steps(), std::span<const Dependency>(dependencies));
}

// Each step keeps its place in the whole sequence, the shell's facilities included.
TEST(StartupOrder, BuilderStepsRunInTheirNumbersOrder) {
    const auto steps = builder_steps();
    // `greater_equal` finds the first neighbour pair whose number does not rise. Numbers 4, 5, 5
    // stop at the two 5s, so numbers must be strictly increasing, and no two steps may share one.
    EXPECT_EQ(std::ranges::adjacent_find(steps, std::ranges::greater_equal{}, &Step<BuilderContext>::number),
              steps.end());
    // These facilities are numbered by the shell, so their numbers must match exactly, not just
    // their order.
    const std::pair<int, std::string_view> facilities[] = {
        {5, "local asset server"}, {6, "logging"}, {9, "window positioner"}, {10, "updater"}};
    for (const auto& [number, name] : facilities) {
        const auto found = std::ranges::find(steps, name, &Step<BuilderContext>::name);
        ASSERT_NE(found, steps.end()) << name;
        EXPECT_EQ(found->number, number) << name;
    }
}

TEST(StartupOrder, SetupStepsRunAfterWhatTheyUse) {
    const Dependency dependencies[] = {
        {"quit menu", "tray icon", "the tray carries the menu"},
        {"data folders and clean-up", "database", "the database file lives in the private data folder"},
        {"database", "stale runs interrupted", "stale runs are found in the opened store"},
        {"database", "default roles seeded", "roles are seeded into the migrated tables"},
        {"stale runs interrupted", "shared connection", "sharing hands the connection over"},
        {"default roles seeded", "shared connection", "sharing hands the connection over"},
        {"shared connection", "permissions", "permissions are stored through the managed state"},
        {"shared connection", "model settings", "the settings are read through the managed state"},
        {"shared connection", "scheduler and chat bots", "the scheduler reads the schedules through the managed state"},
        {"shared connection", "scheduler and chat bots", "the bots read their tokens and senders through the managed state"},
        {"shared connection", "remote bridge", "remote commands read the store through the managed state"},
    };
    // Same check as for the builder, on the steps that `run_setup` runs in order.
    expect_order(setup_steps(), std::span<const Dependency>(dependencies));
}

class SetupSequence : public ::testing::Test {
protected:
    // The data folder does not exist yet, as on a first start.
    test_support::TempDir dir;
    // The data and log folders sit under "fresh", which nothing creates, so setup must make the
    // whole path.
    FakeShell shell{
        {.data = dir / "fresh" / "com.vestrel.dev", .log = dir / "fresh" / "com.vestrel.dev" / "logs"}};
    // Setup hands these to the rest of the process; a stop request sets the flag.
    test_support::ScopedTerminalHandle terminal_handle{nullptr};
    test_support::ScopedRunSlotSharing run_slot_sharing{{}};
    test_support::ScopedModelSettings models{{}};
    test_support::ScopedStopFlag stop_flag{false};
    // The bridge that setup starts stays on this machine, on a port of its own.
    test_support::ScopedEnv bridge_listen{{"VESTREL_BRIDGE_LISTEN", "127.0.0.1:0"}};

    // Each call builds a new context around the same fixture shell, with the built-in context and
    // an empty tray menu.
    core::Result<void> setup(std::vector<std::string> args) {
        SetupContext context{
            .shell = shell, .context = context::built_in_context(), .args = std::move(args), .tray_menu = {}};
        return run_setup(context);
    }
};

TEST_F(SetupSequence, MinimizedFlagDecidesTheInitialWindow) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> calls;
    };
    // Only the exact argument "--minimized" hides the window; "--minimized=yes" is not a match and
    // the window is shown.
    const Case cases[] = {
        {{"vestrel"}, {"show"}},
        {{"vestrel", "--minimized"}, {"hide"}},
        {{"vestrel", "--minimized=yes"}, {"show"}},
    };
    for (const auto& c : cases) {
        // Each case adds a new main window, so `calls()` holds only that run's single call.
        auto& main = shell.add_window("main", {});
        ASSERT_TRUE(setup(c.args));
        EXPECT_EQ(main.calls(), c.calls);
    }
}

TEST_F(SetupSequence, BuildsTheTrayWithOneQuitItemAndTheDefaultIcon) {
    shell.add_window("main", {});
    ASSERT_TRUE(setup({"vestrel"}));
    ASSERT_TRUE(shell.tray());
    const auto& tray = *shell.tray();
    EXPECT_EQ(tray.id, "dorvan-main-tray");
    EXPECT_FALSE(tray.menu_on_left_click);
    ASSERT_EQ(tray.menu.size(), 1u);
    EXPECT_EQ(tray.menu[0].id, "quit");
    EXPECT_EQ(tray.menu[0].label, "Quit");
    EXPECT_TRUE(tray.menu[0].enabled);
    EXPECT_EQ(tray.icon.width, 16u);
    EXPECT_EQ(tray.icon.height, 16u);
    // 16 × 16 pixels × 4 RGBA bytes = 1024.
    ASSERT_EQ(tray.icon.rgba.size(), 1024u);
    // Starting at index 3 and stepping by 4 visits each pixel's alpha byte, so every pixel of the
    // default icon must be fully opaque.
    for (std::size_t i = 3; i < tray.icon.rgba.size(); i += 4)
        ASSERT_EQ(tray.icon.rgba[i], 0xff) << "pixel " << i / 4;
}

TEST_F(SetupSequence, CreatesPrivateDataFoldersOnTheFirstStart) {
    shell.add_window("main", {});
    ASSERT_TRUE(setup({"vestrel"}));
    auto screenshots = shell.app_data_dir() / "task-mining-resources" / "screenshots";
    struct stat st {};
    ASSERT_EQ(::stat(screenshots.c_str(), &st), 0);
    // The screenshots folder sits deepest, so checking it and the app data folder covers both ends
    // of the path setup made.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(shell.app_data_dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SetupSequence, HandsTheAppHandleToTheTerminalAndListensForStopRequests) {
    shell.add_window("main", {});
    std::vector<std::string> seen;
    // The bridge's status comes only from the first start of the process's bridge.
    shell.handle()->listen_any([&](const std::string& event, const nlohmann::json&) {
        if (event != "remote_bridge_status") seen.push_back(event);
    });
    ASSERT_TRUE(setup({"vestrel"}));
    // An event emitted from the terminal executor reaching the listener shows that setup passed it
    // the app handle.
    engine::terminal::executor::emit_event("terminal-output", {{"line", "x"}});
    shell.handle()->emit("stop_automation_request", "");
    // The order is the order of arrival: the terminal line, the stop request itself, then
    // "automation_stopped", which only appears because setup listens for the request and answers
    // it.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"terminal-output", "stop_automation_request", "automation_stopped"}));
}

TEST_F(SetupSequence, StartsTheRemoteBridgeOnTheConfiguredAddress) {
    shell.add_window("main", {});
    ASSERT_TRUE(setup({"vestrel"}));
    const auto& bridge = engine::remote_bridge::GLOBAL_BRIDGE_STATE();
    EXPECT_TRUE(bridge.is_running());
    // The environment asks for port 0, so the port the bridge reports is the one it actually
    // bound, not the default.
    EXPECT_NE(bridge.get_port(), engine::remote_bridge::kDefaultBridgePort) << "bound to a port of its own";
}

TEST_F(SetupSequence, FailuresEndTheSequence) {
    struct Case {
        std::string name;
        bool with_window;
        std::optional<std::string> tray_failure;
        std::string error;
    };
    const Case cases[] = {
        {"no window main", false, std::nullopt, "Window main not found"},
        {"tray cannot be built", true, "no status area", "no status area"},
    };
    for (const auto& c : cases) {
        // Each case gets its own shell and folder, so one case's leftovers cannot hide another's.
        FakeShell fresh({.data = dir / c.name, .log = dir / c.name / "logs"});
        if (c.with_window) fresh.add_window("main", {});
        fresh.tray_failure = c.tray_failure;
        SetupContext context{
            .shell = fresh, .context = context::built_in_context(), .args = {"vestrel"}, .tray_menu = {}};
        auto result = run_setup(context);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
        // Both failures come before the data-folder step, so the folder's absence shows the
        // sequence stopped at the failing step.
        EXPECT_FALSE(std::filesystem::exists(dir / c.name)) << c.name << ": later steps must not run";
    }
}

}  // namespace
}  // namespace startup
