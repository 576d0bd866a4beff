// The started-process handle: a session of its own, output on pipes or on a
// pseudo-terminal, signals to the group only while the child is unreaped, and
// exit waits that complete on the runtime.
#include "core/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <string>

#include "support/process_probe.hpp"

namespace {

using namespace std::chrono_literals;
using core::process::Child;
using core::process::ExitStatus;
using core::process::OutputMode;

// Everything the descriptor gives until its end (EOF, or EIO on a terminal).
std::string read_all(const core::UniqueFd& fd) {
    std::string text;
    char buf[512];
    while (true) {
        ssize_t got = ::read(fd.get(), buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(buf, static_cast<std::size_t>(got));
    }
}

std::shared_ptr<Child> spawn(const std::string& script, OutputMode output = OutputMode::Pipes) {
    auto child = Child::spawn({"/bin/sh", "-c", script}, {.output = output});
    EXPECT_TRUE(child.has_value()) << (child ? "" : child.error());
    return child ? *child : nullptr;
}

TEST(ChildProcess, OnATerminalTheChildLeadsItsSessionAndSeesTheTerminal) {
    auto child = spawn(
        "test -t 1 && test -t 2 && echo terminal; test -t 0 || echo stdin-is-not; "
        "test \"$(ps -o sid= -p $$ | tr -d ' ')\" = $$ && echo leader; "
        "test \"$(ps -o tty= -p $$)\" != '?' && echo controlling; echo to-stderr >&2",
        OutputMode::Terminal);
    ASSERT_TRUE(child);
    auto master = child->take_stdout();
    EXPECT_FALSE(child->take_stderr()) << "both streams share the terminal";
    // Passed through unchanged: no carriage return before each line feed.
    EXPECT_EQ(read_all(master), "terminal\nstdin-is-not\nleader\ncontrolling\nto-stderr\n");
    auto end = child->wait(5s);
    ASSERT_TRUE(end && *end);
    EXPECT_EQ((*end)->exit_code, 0);
}

TEST(ChildProcess, OnPipesTheStreamsStaySeparate) {
    auto child = spawn("echo out; echo err >&2; test -t 1 || echo no-terminal; exit 4");
    ASSERT_TRUE(child);
    auto out = child->take_stdout(), err = child->take_stderr();
    EXPECT_EQ(read_all(out), "out\nno-terminal\n");
    EXPECT_EQ(read_all(err), "err\n");
    auto end = child->wait(5s);
    ASSERT_TRUE(end && *end);
    EXPECT_EQ((*end)->exit_code, 4);
    EXPECT_NE((*end)->raw, 0);
}

TEST(ChildProcess, SignalsReachTheGroupUntilTheChildIsReaped) {
    auto child = spawn("sleep 30 & echo $!; wait");
    ASSERT_TRUE(child);
    auto out = child->take_stdout();
    std::string line;
    for (char c; ::read(out.get(), &c, 1) == 1 && c != '\n';) line += c;
    const pid_t grandchild = std::stoi(line);

    EXPECT_FALSE(child->wait(50ms)) << "still running";
    ASSERT_TRUE(child->signal_group(SIGKILL));
    auto end = child->wait(5s);
    ASSERT_TRUE(end && *end);
    EXPECT_EQ((*end)->signal, SIGKILL);
    EXPECT_FALSE((*end)->exit_code);
    EXPECT_TRUE(test_support::ends_soon(grandchild)) << "the grandchild is in the group";

    auto again = child->signal_group(SIGTERM);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Process is not running");
}

TEST(ChildProcess, ExitWaitsCompleteOnTheRuntimeEvenForAChildThatHasEnded) {
    for (auto script : {"exit 7", "sleep 0.2; exit 7"}) {
        SCOPED_TRACE(script);
        auto child = spawn(script);
        ASSERT_TRUE(child);
        if (std::string_view(script) == "exit 7") std::this_thread::sleep_for(100ms);
        std::promise<core::Result<ExitStatus>> ended;
        child->on_exit([&](core::Result<ExitStatus> end) { ended.set_value(end); });
        auto future = ended.get_future();
        ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
        auto end = future.get();
        ASSERT_TRUE(end);
        EXPECT_EQ(end->exit_code, 7);
        // The same status for a later wait; the child is reaped once.
        auto later = child->wait(0ms);
        ASSERT_TRUE(later && *later);
        EXPECT_EQ((*later)->exit_code, 7);
    }
}

TEST(ChildProcess, AMissingProgramOrFolderIsAStartFailure) {
    auto missing = Child::spawn({"/nonexistent/vestrel-nothing"}, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
    auto no_folder = Child::spawn({"/bin/true"}, {.working_dir = "/nonexistent/vestrel-folder"});
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(), "No such file or directory");
}

}  // namespace
