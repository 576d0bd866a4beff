/*
 * Tests core::process::run, which takes an argv vector, optional Options and an optional stop
 * token, and returns either a result or an error string. The result carries exit_code,
 * stdout_text, stderr_text, timed_out and success(). Options set the working folder, extra
 * environment variables, the text fed to stdin, and a timeout. A timeout or stop has to end the
 * child's background grandchildren too, which the tests confirm through a pid the shell writes to
 * a file. find_in_path looks a program name up on PATH.
 */
#include "core/process.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/stop.hpp"
#include "support/process_probe.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

TEST(Process, PassesArgumentsUnchanged) {
    // Each argument would be changed or split by a shell. printf prints each one on its own line,
    // and the empty argument gives the final empty line.
    const std::vector<std::string> tricky = {"a b", "\"quoted\"", "semi;colon", "$HOME", "'single'", ""};
    std::vector<std::string> argv = {"printf", "%s\\n"};
    argv.insert(argv.end(), tricky.begin(), tricky.end());
    auto out = core::process::run(argv);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_TRUE(out->success());
    EXPECT_EQ(out->stdout_text, "a b\n\"quoted\"\nsemi;colon\n$HOME\n'single'\n\n");
}

TEST(Process, ReportsStatusStderrEnvAndFolder) {
    test_support::TempDir dir;
    core::process::Options options;
    options.working_dir = dir.path().string();
    options.extra_env["VESTREL_PROBE"] = "x=y";
    // The environment value holds "=", stderr must stay apart from stdout, and the exit status 3
    // must come back as is.
    auto out = core::process::run({"sh", "-c", "pwd; echo \"$VESTREL_PROBE\"; echo oops >&2; exit 3"}, options);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->exit_code, 3);
    EXPECT_FALSE(out->success());
    EXPECT_EQ(out->stdout_text, dir.path().string() + "\nx=y\n");
    EXPECT_EQ(out->stderr_text, "oops\n");
}

TEST(Process, StdinIsEmptyOrGiven) {
    // With no stdin_text, cat reads end of input at once and prints nothing.
    auto empty = core::process::run({"cat"});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->stdout_text, "");
    core::process::Options options;
    options.stdin_text = "fed";
    auto fed = core::process::run({"cat"}, options);
    EXPECT_EQ(fed->stdout_text, "fed");
}

// The input is more than a pipe holds, and the child ends without reading it.
TEST(Process, AChildThatLeavesItsInputUnreadEndsOnlyItself) {
    core::process::Options options;
    // 1 MiB is more than a pipe buffers, so the parent is still writing when true exits and closes
    // its end. Every one of the 20 runs must still succeed.
    options.stdin_text = std::string(std::size_t{1} << 20, 'x');
    for (int run = 0; run < 20; ++run) {
        auto out = core::process::run({"true"}, options);
        ASSERT_TRUE(out.has_value()) << out.error();
        EXPECT_TRUE(out->success());
    }
}

TEST(Process, MissingProgramIsAnError) {
    auto out = core::process::run({"/nonexistent/vestrel-nothing"});
    ASSERT_FALSE(out.has_value());
    // The error is the system's text for a missing file, compared exactly.
    EXPECT_EQ(out.error(), "No such file or directory");
}

TEST(Process, TimeoutKillsChildAndGrandchildren) {
    test_support::TempDir dir;
    auto pid_file = dir / "grandchild.pid";
    core::process::Options options;
    options.timeout = 300ms;
    auto started = std::chrono::steady_clock::now();
    auto out = core::process::run(
        {"sh", "-c", "sleep 30 & echo $! > '" + pid_file.string() + "'; wait"}, options);
    auto elapsed = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->timed_out);
    EXPECT_FALSE(out->success());
    // Far below the sleep's 30 seconds, so the timeout ended the run instead of the sleep
    // finishing.
    EXPECT_LT(elapsed, 10s);
    // The grandchild's ending shows the whole process group was killed, not only sh.
    EXPECT_TRUE(test_support::ends_soon(std::stoi(test_support::read_file(pid_file))));
}

TEST(Process, StopEndsTheWholeGroup) {
    struct Case {
        std::string name;
        std::string prologue;
    };
    const Case cases[] = {
        {"children that end on SIGTERM", ""},
        {"children that ignore SIGTERM are killed after the grace", "trap '' TERM; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir dir;
        auto pid_file = dir / "grandchild.pid";
        std::stop_source stop;
        auto run = std::async(std::launch::async, [&] {
            return core::process::run(
                {"sh", "-c", c.prologue + "sleep 30 & echo $! > \"$1\"; wait", "sh", pid_file.string()}, {},
                stop.get_token());
        });
        std::string grandchild;
        // Polls for up to 5 seconds (500 tries of 10 ms) until the shell has written the pid.
        for (int i = 0; i < 500 && grandchild.empty(); ++i) {
            std::this_thread::sleep_for(10ms);
            grandchild = test_support::read_file(pid_file);
        }
        ASSERT_FALSE(grandchild.empty());
        stop.request_stop();
        // Even with SIGTERM ignored, run returns within 5 seconds of the stop request.
        ASSERT_EQ(run.wait_for(5s), std::future_status::ready);
        auto out = run.get();
        ASSERT_FALSE(out.has_value());
        // A stop gives the error core::kStoppedText instead of an exit result.
        EXPECT_EQ(out.error(), core::kStoppedText);
        EXPECT_TRUE(test_support::ends_soon(std::stoi(grandchild)));
    }
}

TEST(Process, FindsProgramsInPath) {
    EXPECT_TRUE(core::process::find_in_path("sh").has_value());
    EXPECT_FALSE(core::process::find_in_path("vestrel-no-such-tool").has_value());
}

}  // namespace
