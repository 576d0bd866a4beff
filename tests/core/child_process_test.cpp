// The started-process handle: a session of its own, output on pipes or on a
// pseudo-terminal, signals to the group only while the child is unreaped, and
// exit waits that complete on the runtime; alike whether this process starts
// the child or a keeper starts it (core/child_keeper.hpp).
#include "core/child_process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <string>

#include "core/close_on_exec.hpp"
#include "support/process_probe.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using core::process::Child;
using core::process::ExitStatus;
using core::process::Keeping;
using core::process::OutputMode;
using core::process::SpawnOptions;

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

// Each case runs with the child started by this process and by a keeper.
class ChildProcess : public ::testing::TestWithParam<bool> {
protected:
    // The options as given, kept when the case is.
    static SpawnOptions started(SpawnOptions options) {
        if (GetParam()) options.kept = Keeping{};
        return options;
    }

    static core::Result<std::shared_ptr<Child>> start(const std::vector<std::string>& argv,
                                                      SpawnOptions options = {}) {
        return Child::spawn(argv, started(std::move(options)));
    }

    static std::shared_ptr<Child> spawn(const std::string& script, OutputMode output = OutputMode::Pipes) {
        auto child = start({"/bin/sh", "-c", script}, {.output = output});
        EXPECT_TRUE(child.has_value()) << (child ? "" : child.error());
        return child ? *child : nullptr;
    }
};

INSTANTIATE_TEST_SUITE_P(Started, ChildProcess, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Kept" : "Direct"; });

TEST_P(ChildProcess, OnATerminalTheChildLeadsItsSessionAndSeesTheTerminal) {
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

// Descriptors a library made without close-on-exec (libcurl's wake-up pair)
// never reach a child; a report pipe reaches it as descriptor 3 and nothing more.
TEST_P(ChildProcess, OnlyTheStandardStreamsAndTheReportPipePassToTheChild) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Far above what the test program holds otherwise, and without close-on-exec.
    const core::UniqueFd leaked_read(::dup2(ends[0], 60)), leaked_write(::dup2(ends[1], 61));
    ::close(ends[0]);
    ::close(ends[1]);
    // Built-in tests only: the shell opens nothing while it looks.
    const std::string script =
        "fd=0; while [ $fd -le 63 ]; do [ -e /proc/$$/fd/$fd ] && printf '%s ' $fd; fd=$((fd+1)); done; "
        "echo; echo report >&3";
    for (bool report_pipe : {false, true}) {
        SCOPED_TRACE(report_pipe);
        auto child = start({"/bin/sh", "-c", script}, {.report_pipe = report_pipe});
        ASSERT_TRUE(child) << child.error();
        auto report = (*child)->take_report();
        EXPECT_EQ(static_cast<bool>(report), report_pipe);
        EXPECT_EQ(read_all((*child)->take_stdout()), report_pipe ? "0 1 2 3 \n" : "0 1 2 \n");
        if (report_pipe) {
            EXPECT_EQ(read_all(report), "report\n");
        }
        ASSERT_TRUE((*child)->wait(5s));
    }
}

TEST(CloseOnExec, AroundMarksWhatWasOpenedMeanwhile) {
    int before[2];
    ASSERT_EQ(::pipe(before), 0);
    int during[2] = {-1, -1};
    core::close_on_exec_around([&] { return ::pipe(during); });
    for (int fd : {during[0], during[1]}) EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
    for (int fd : {before[0], before[1]}) EXPECT_FALSE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "left as it was";
    for (int fd : {before[0], before[1], during[0], during[1]}) ::close(fd);
}

TEST_P(ChildProcess, OnPipesTheStreamsStaySeparate) {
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

TEST_P(ChildProcess, SignalsReachTheGroupUntilTheChildIsReaped) {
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

TEST_P(ChildProcess, ExitWaitsCompleteOnTheRuntimeEvenForAChildThatHasEnded) {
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

// A folder reached through a link stays the folder the child was given: its
// shell sees it in PWD, whatever PWD the environment carried, and does not fall
// back to where the link leads.
TEST_P(ChildProcess, TheChildIsToldItsFolderAsWritten) {
    test_support::TempDir dir;
    std::filesystem::create_directory(dir / "real");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    const auto folder = (dir / "link").string();
    struct Case {
        const char* what;
        std::string working_dir;
        std::optional<std::vector<std::string>> environment;
    };
    const Case cases[] = {
        {"our environment", folder, std::nullopt},
        {"an environment naming another folder", folder, std::vector<std::string>{"PWD=/", "PATH=/usr/bin:/bin"}},
        {"a trailing slash and a dot", folder + "/./", std::vector<std::string>{"PATH=/usr/bin:/bin"}},
    };
    for (const auto& c : cases) {
        auto child =
            start({"/bin/sh", "-c", "pwd; echo \"$PWD\""}, {.working_dir = c.working_dir, .environment = c.environment});
        ASSERT_TRUE(child) << c.what << ": " << child.error();
        auto out = (*child)->take_stdout();
        EXPECT_EQ(read_all(out), folder + "\n" + folder + "\n") << c.what;
        (*child)->wait(5s);
    }
}

TEST_P(ChildProcess, AMissingProgramOrFolderIsAStartFailure) {
    auto missing = start({"/nonexistent/vestrel-nothing"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
    auto no_folder = start({"/bin/true"}, {.working_dir = "/nonexistent/vestrel-folder"});
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error(), "No such file or directory");
}

}  // namespace
