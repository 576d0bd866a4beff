/*
 * Tests the headless shell, which keeps windows as recorded state and runs an event loop. run
 * calls the setup function on the calling thread, then passes events to the handler until an exit
 * request is not prevented, and returns that request's code. exit, post, invoke and raised
 * termination signals all feed this loop, and page calls reach a handler registered with
 * on_page_command. The last test checks where the app folders are placed from XDG_DATA_HOME and
 * HOME.
 */
#include "platform/shell/headless/headless_shell.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/shell/app_folders.hpp"
#include "support/scoped_env.hpp"

namespace platform::shell {
namespace {

std::vector<WindowConfig> main_only(bool visible) {
    return {WindowConfig{.label = "main", .visible = visible}};
}

TEST(HeadlessShell, WindowStartsAsConfiguredAndRecordsOperations) {
    HeadlessShell shell({}, main_only(false));
    ASSERT_EQ(shell.window("other"), nullptr);
    Window* main = shell.window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(*main->is_visible());
    ASSERT_TRUE(main->show());
    ASSERT_TRUE(main->set_focus());
    EXPECT_TRUE(*main->is_visible());
    EXPECT_TRUE(*main->is_focused());
    ASSERT_TRUE(main->minimize());
    EXPECT_TRUE(*main->is_minimized());
    // Minimizing also clears focus.
    EXPECT_FALSE(*main->is_focused());
}

TEST(HeadlessShell, ExitFromAnotherThreadEndsTheLoopWithItsCode) {
    HeadlessShell shell({}, main_only(true));
    std::vector<std::optional<int>> requests;
    std::thread::id setup_thread;
    int code = shell.run(
        [&]() -> core::Result<void> {
            setup_thread = std::this_thread::get_id();
            // An exit from a detached thread must still reach the loop, produce one request event
            // and end run with its code.
            std::thread([&] { shell.exit(7); }).detach();
            return {};
        },
        [&](RunEvent& e) {
            if (e.kind == RunEvent::Kind::ExitRequested) requests.push_back(e.exit_code);
        });
    EXPECT_EQ(code, 7);
    // Setup runs on the thread that called run.
    EXPECT_EQ(setup_thread, std::this_thread::get_id());
    EXPECT_EQ(requests, (std::vector<std::optional<int>>{7}));
}

TEST(HeadlessShell, PreventedExitKeepsTheLoopRunning) {
    HeadlessShell shell({}, main_only(true));
    int requests = 0;
    int code = shell.run(
        [&]() -> core::Result<void> {
            shell.exit(3);
            shell.exit(4);
            return {};
        },
        [&](RunEvent& e) {
            // The first request is prevented, so the loop keeps going; the second exit then ends
            // it with its own code, 4.
            if (++requests == 1) e.prevent_exit();
        });
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(code, 4);
}

TEST(HeadlessShell, TerminationSignalAsksForExitWithCodeZero) {
    for (int signal_number : {SIGTERM, SIGINT}) {
        HeadlessShell shell({}, main_only(true));
        std::vector<std::optional<int>> requests;
        int code = shell.run(
            [&]() -> core::Result<void> {
                // The signal raised during setup turns into one exit request with code 0 instead
                // of ending the process.
                std::raise(signal_number);
                return {};
            },
            [&](RunEvent& e) { requests.push_back(e.exit_code); });
        EXPECT_EQ(code, 0) << signal_number;
        EXPECT_EQ(requests, (std::vector<std::optional<int>>{0})) << signal_number;
    }
}

TEST(HeadlessShell, FailedSetupEndsTheStart) {
    HeadlessShell shell({}, main_only(true));
    // A setup that fails skips the loop, and run returns kFatalExitCode.
    EXPECT_EQ(shell.run([]() -> core::Result<void> { return core::fail("no tray"); }, {}), kFatalExitCode);
}

TEST(HeadlessShell, PageCallsReachTheCommandHandlerOnTheLoop) {
    HeadlessShell shell({}, main_only(true));
    std::vector<std::string> answers;
    auto record = [&](core::Result<nlohmann::ordered_json>&& answer) {
        answers.push_back(answer ? answer->dump() : "error: " + answer.error());
        // Exits only after both answers have arrived, so the loop runs until both calls are
        // answered.
        if (answers.size() == 2) shell.exit(0);
    };
    shell.run(
        [&]() -> core::Result<void> {
            shell.invoke("greet", {{"name", "x"}}, record);
            // Posting the registration puts it on the loop after the first call and before the
            // second, so only the second finds a handler.
            shell.post([&] {
                shell.on_page_command(
                    [](const std::string& name, const core::json_parse::CheckedJson& payload, CommandReply reply) {
                        reply(nlohmann::json{{"called", name}, {"with", payload.value}});
                    });
            });
            shell.invoke("greet", {{"name", "x"}}, record);
            return {};
        },
        {});
    // The first call reached the loop before any handler was registered.
    EXPECT_EQ(answers, (std::vector<std::string>{"error: Command greet not found",
                                                 R"({"called":"greet","with":{"name":"x"}})"}));
}

TEST(AppFolders, FollowXdgDataHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string data;
    };
    // A relative XDG_DATA_HOME is ignored like an unset one, falling back to HOME/.local/share.
    const Case cases[] = {
        {"/x/data", "/home/u", "/x/data/com.vestrel.dev"},
        {nullptr, "/home/u", "/home/u/.local/share/com.vestrel.dev"},
        {"relative/ignored", "/home/u", "/home/u/.local/share/com.vestrel.dev"},
    };
    for (const auto& c : cases) {
        test_support::ScopedEnv env(
            {{"XDG_DATA_HOME", c.xdg ? std::optional<std::string>(c.xdg) : std::nullopt}, {"HOME", c.home}});
        auto folders = resolve_app_folders("com.vestrel.dev");
        ASSERT_TRUE(folders);
        EXPECT_EQ(folders->data, c.data);
        // The log folder is always the logs folder inside the data folder.
        EXPECT_EQ(folders->log, std::filesystem::path(c.data) / "logs");
    }
}

}  // namespace
}  // namespace platform::shell
