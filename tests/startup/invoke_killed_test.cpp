// vestrel-invoke killed (SIGKILL, or SIGQUIT as the terminal's Ctrl-\ sends
// it) while its run's terminal command runs: nothing of the command runs after
// it, whether the kernel confined the command (a rule of the policy let it run)
// or nothing did (mode Full), and the next start of a run closes the killed
// run's row as interrupted. A command the run left in the background runs on.
// Each call runs on the program's data folder against the loopback model.

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/landlock.hpp"
#include "program_processes.hpp"
#include "support/process_probe.hpp"
#include "support/routed_claude.hpp"

namespace {

using json = nlohmann::json;
using startup_test::kInvokeTool;
using startup_test::wait_until;
using test_support::kNoSystemPrompt;
using test_support::kRecordedExecutorPrompt;
using test_support::read_file;
using namespace std::chrono_literals;

// A line whose shell writes its id to WHO.pid and, unless it is ended, WHO.late
// after about 2 s, with a member of its group (a sleep, whose id goes to
// WHO.member.pid). Where nothing confines it the shell ignores SIGTERM (in
// steps of sleeps, so a SIGTERM that ends one does not end the wait); under the
// boundary a trap, a loop or another shell would ask first.
std::string line(const std::string& who, bool stubborn) {
    return "sleep 30 & echo $! > " + who + ".member.pid; " + (stubborn ? "trap \"\" TERM; " : "") +
           "echo $$ > " + who + ".shell.pid; sleep 0.5; sleep 0.5; sleep 0.5; sleep 0.5; echo late > " + who +
           ".late";
}

class InvokeKilled : public startup_test::VestrelRuns {
protected:
    void SetUp() override {
        VestrelRuns::SetUp();
        if (HasFatalFailure()) return;
        // The calls made to set up share the run's home, and with it the terminal policy.
        env["VESTREL_ANTHROPIC_URL"] = claude.base_url();
        run_env["VESTREL_ANTHROPIC_URL"] = claude.base_url();
        run_env["HOME"] = (dir / "home").string();
        std::filesystem::create_directories(dir / "home");
        std::filesystem::permissions(dir / "home", std::filesystem::perms::owner_all);
        claude.answer(kNoSystemPrompt, {"Done."});
    }

    // The next run's first step is `action`, and the run after it completes at
    // once (the saved automation's recorded script).
    void first_step(const std::string& action) {
        claude.answer(kRecordedExecutorPrompt, {action + " || as asked", "COMPLETE || done"});
    }

    std::filesystem::path workspace() const { return dir / "home" / "Vestrel"; }

    bool written(const std::string& name, std::chrono::milliseconds limit = 60s) const {
        return wait_until([&] { return std::filesystem::exists(workspace() / name); }, limit);
    }

    pid_t pid_in(const std::string& name) const {
        return static_cast<pid_t>(std::atoi(read_file(workspace() / name).c_str()));
    }

    test_support::RoutedClaude claude;
};

TEST_F(InvokeKilled, NothingOfTheRunsCommandRunsAfterTheTool) {
    struct Case {
        const char* name;
        const char* mode;  // "allowlist": confined by the kernel; "full": unconfined
        int signal;
    };
    const Case cases[] = {
        {"confined_killed", "allowlist", SIGKILL},
        {"confined_quit", "allowlist", SIGQUIT},
        {"unconfined_killed", "full", SIGKILL},
        {"unconfined_quit", "full", SIGQUIT},
    };
    const bool confinable = core::landlock::abi_version() > 0;
    ASSERT_EQ(tool("add_terminal_allowlist", json{{"command", "sleep"}}.dump()).exit_code, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(tool("set_terminal_security_mode", json{{"mode", c.mode}}.dump()).exit_code, 0);
        const std::string n = c.name;
        const bool confined = std::string_view(c.mode) == "allowlist";
        if (confined && !confinable) continue;
        first_step("TERMINAL_RUN:" + line(n, !confined));
        auto s = play_in_tool(n);
        ASSERT_TRUE(written(n + ".shell.pid") && written(n + ".member.pid")) << read_file(s.err);
        if (confined) {
            EXPECT_NE(read_file(s.err).find("│ Confined: writes only inside the workspace folder"),
                      std::string::npos)
                << read_file(s.err);
        }
        ASSERT_EQ(::kill(s.pid, c.signal), 0);
        EXPECT_EQ(wait_exit(s.pid), 128 + c.signal);
        EXPECT_TRUE(test_support::ends_soon(pid_in(n + ".shell.pid")));
        EXPECT_TRUE(test_support::ends_soon(pid_in(n + ".member.pid")));
        std::this_thread::sleep_for(2500ms);
        EXPECT_FALSE(std::filesystem::exists(workspace() / (n + ".late")));

        // The killed run's row stays running until the next start closes it.
        EXPECT_EQ(run_statuses().back(), "running");
        auto next = tool("play_automation", R"({"automationId": 1})");
        EXPECT_EQ(next.exit_code, 0) << next.stderr_text;
        const auto statuses = run_statuses();
        ASSERT_GE(statuses.size(), 2u);
        EXPECT_EQ(statuses[statuses.size() - 2], "interrupted");
        EXPECT_EQ(statuses.back(), "completed");
    }
    if (!confinable) GTEST_SKIP() << "the confined cases need the kernel's Landlock here";
}

// A command the run left in the background has no owner once the tool is
// killed, and runs on (the model's background commands have no time limit).
TEST_F(InvokeKilled, ABackgroundCommandRunsOnAfterTheTool) {
    ASSERT_EQ(tool("set_terminal_security_mode", json{{"mode", "full"}}.dump()).exit_code, 0);
    claude.answer(kRecordedExecutorPrompt,
                  {"TERMINAL_BACKGROUND:echo $$ > server.pid; sleep 30 || serve", "WAIT:300 || wait"});
    auto s = play_in_tool("background");
    ASSERT_TRUE(written("server.pid")) << read_file(s.err);
    ASSERT_TRUE(wait_until(
        [&] { return read_file(s.err).find("Waiting for 300 seconds") != std::string::npos; }, 60s))
        << read_file(s.err);
    ASSERT_EQ(::kill(s.pid, SIGKILL), 0);
    EXPECT_EQ(wait_exit(s.pid), 128 + SIGKILL);
    const pid_t server = pid_in("server.pid");
    EXPECT_FALSE(test_support::ends_soon(server)) << "it runs on";
    ::kill(-server, SIGKILL);
}

}  // namespace
