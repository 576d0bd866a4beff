#include "startup/setup_sequence.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "engine/terminal/executor/shared_state.hpp"
#include "platform/shell/fake/fake_shell.hpp"
#include "startup/builder.hpp"
#include "support/temp_dir.hpp"

namespace startup {
namespace {

using platform::shell::FakeShell;

template <class Context>
std::vector<std::string> names_in_order(std::span<const Step<Context>> steps) {
    std::vector<std::string> names;
    int last = 0;
    for (const auto& step : steps) {
        EXPECT_GT(step.number, last) << step.name << " is out of order";
        last = step.number;
        names.emplace_back(step.name);
    }
    return names;
}

TEST(StartupOrder, BuilderStepsRunInTheirFixedOrder) {
    EXPECT_EQ(names_in_order(builder_steps()),
              (std::vector<std::string>{"login-shell environment", "built-in context", "local asset server",
                                        "logging", "command dispatcher", "managed application state",
                                        "window-event handler", "setup sequence", "build", "run"}));
}

TEST(StartupOrder, SetupStepsRunInTheirFixedOrder) {
    EXPECT_EQ(names_in_order(setup_steps()),
              (std::vector<std::string>{"quit menu", "tray icon", "initial window", "terminal handle",
                                        "data folders and clean-up", "database", "stale runs interrupted",
                                        "default roles seeded", "shared connection", "permissions",
                                        "command-line tool probe",
                                        "model settings", "stop-request listener"}));
}

class SetupSequence : public ::testing::Test {
protected:
    // The data folder does not exist yet, as on a first start.
    test_support::TempDir dir;
    FakeShell shell{
        {.data = dir / "fresh" / "com.vestrel.dev", .log = dir / "fresh" / "com.vestrel.dev" / "logs"}};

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
    const Case cases[] = {
        {{"vestrel"}, {"show"}},
        {{"vestrel", "--minimized"}, {"hide"}},
        {{"vestrel", "--minimized=yes"}, {"show"}},
    };
    for (const auto& c : cases) {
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
    ASSERT_EQ(tray.icon.rgba.size(), 1024u);
    for (std::size_t i = 3; i < tray.icon.rgba.size(); i += 4)
        ASSERT_EQ(tray.icon.rgba[i], 0xff) << "pixel " << i / 4;
}

TEST_F(SetupSequence, CreatesPrivateDataFoldersOnTheFirstStart) {
    shell.add_window("main", {});
    ASSERT_TRUE(setup({"vestrel"}));
    auto screenshots = shell.app_data_dir() / "task-mining-resources" / "screenshots";
    struct stat st {};
    ASSERT_EQ(::stat(screenshots.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(shell.app_data_dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SetupSequence, HandsTheAppHandleToTheTerminalAndListensForStopRequests) {
    shell.add_window("main", {});
    std::vector<std::string> seen;
    shell.handle()->listen_any(
        [&](const std::string& event, const nlohmann::json&) { seen.push_back(event); });
    ASSERT_TRUE(setup({"vestrel"}));
    engine::terminal::executor::emit_event("terminal-output", {{"line", "x"}});
    shell.handle()->emit("stop_automation_request", "");
    EXPECT_EQ(seen,
              (std::vector<std::string>{"terminal-output", "stop_automation_request", "automation_stopped"}));
    engine::terminal::executor::set_app_handle(nullptr);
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
        FakeShell fresh({.data = dir / c.name, .log = dir / c.name / "logs"});
        if (c.with_window) fresh.add_window("main", {});
        fresh.tray_failure = c.tray_failure;
        SetupContext context{
            .shell = fresh, .context = context::built_in_context(), .args = {"vestrel"}, .tray_menu = {}};
        auto result = run_setup(context);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir / c.name)) << c.name << ": later steps must not run";
    }
}

}  // namespace
}  // namespace startup
