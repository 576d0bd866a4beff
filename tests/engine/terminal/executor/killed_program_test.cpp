// The runner's commands when the program that started them is killed
// (support/killed_owner.hpp): one in the foreground ends with everything it
// started, as a stop ends it (a confined one through its helper, which ends
// what left its group too; an approved one as its group), and one in the
// background, started so or handed over once it ran long enough, runs on, to
// its time limit. The test finds what the commands wrote in the owner's
// workspace, inside the folder it shares with the owner.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "engine/terminal/executor/confinement.hpp"
#include "engine/terminal/executor/runner.hpp"
#include "engine/terminal/executor/working_folder.hpp"
#include "engine/terminal/terminal_world.hpp"
#include "support/killed_owner.hpp"
#include "support/process_probe.hpp"

namespace engine::terminal::executor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class KilledProgram : public test_support::KilledOwner {
protected:
    // In the owner: runs `command` as the gate hands on one (in the foreground
    // on a thread of its own, which the owner's end cuts short).
    void run(const std::string& command, bool confined, ExecutionOptions options, bool background,
             bool on_a_thread = false) {
        const auto workspace = world.workspace().string();
        fs::create_directories(workspace);
        options.working_dir = workspace;
        const permissions::ResolvedCommand resolved{.executable = command,
                                                    .command = command,
                                                    .given_command = command,
                                                    .working_dir = workspace,
                                                    .start_folder = choose_start_folder(workspace),
                                                    .confined = confined,
                                                    .approved_by_user = !confined};
        if (!on_a_thread) {
            (void)run_command(world.run, resolved, options, background);
            return;
        }
        std::thread([this, resolved, options, background] {
            (void)run_command(world.run, resolved, options, background);
        }).detach();
    }

    // In the owner: waits for a file its commands write.
    void await_in_workspace(const std::string& name) const {
        for (int i = 0; i < 1000 && !fs::exists(world.workspace() / name); ++i)
            std::this_thread::sleep_for(10ms);
    }

    // The file of that name the commands wrote, wherever the owner's workspace is.
    std::optional<fs::path> written(const std::string& name, std::chrono::milliseconds limit = 10s) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        do {
            std::error_code error;
            for (fs::recursive_directory_iterator it(shared(), error), end; it != end; it.increment(error))
                if (it->path().filename() == name) return it->path();
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

    pid_t pid_written(const std::string& name) const {
        const auto file = written(name);
        EXPECT_TRUE(file) << name;
        return file ? static_cast<pid_t>(std::stoi(test_support::read_file(*file))) : -1;
    }

    terminal_test::TerminalWorld world;
};

// A command still in the foreground: its shell and a member of its group that
// ignore SIGTERM, and, for a confined one, a process that left the group
// (setsid), none of which may live on to write.
TEST_F(KilledProgram, AForegroundCommandEndsWithEverythingItStarted) {
    struct Case {
        const char* name;
        bool confined;
    };
    const bool confinable = kernel_confinement().available();
    for (const Case c : {Case{"approved", false}, Case{"confined", true}}) {
        if (c.confined && !confinable) continue;
        SCOPED_TRACE(c.name);
        const std::string n = c.name;
        // Ignores SIGTERM; unless it is ended, writes its marker after about 2 s.
        const auto stubborn = [](const std::string& who) {
            return "trap \"\" TERM; echo $$ > " + who +
                   ".pid; for i in $(seq 20); do sleep 0.1; done; echo late > " + who + ".late";
        };
        std::string command = "bash -c '" + stubborn(n + ".member") + "' &\n";
        if (c.confined) command += "setsid bash -c '" + stubborn(n + ".escaped") + "' &\n";
        command += stubborn(n + ".shell");
        owner_killed(SIGKILL, [&] {
            run(command, c.confined, {.timeout_secs = 60}, false, /*on_a_thread=*/true);
            for (const char* who : {".shell.pid", ".member.pid"}) await_in_workspace(n + who);
            if (c.confined) await_in_workspace(n + ".escaped.pid");
        });
        for (const char* who : {".shell.pid", ".member.pid"})
            EXPECT_TRUE(test_support::ends_soon(pid_written(n + who))) << who;
        if (c.confined) {
            EXPECT_TRUE(test_support::ends_soon(pid_written(n + ".escaped.pid"))) << "it left the group";
        }
    }
    std::this_thread::sleep_for(2500ms);
    for (const char* late : {"approved.shell.late", "approved.member.late", "confined.shell.late",
                             "confined.member.late", "confined.escaped.late"})
        EXPECT_FALSE(written(late, 0ms)) << late;
    if (!confinable) GTEST_SKIP() << "the confined case needs the kernel's boundary here";
}

// A background command runs on once the program is killed: one started so
// until its time limit, one handed over after it ran long enough (which then
// has none) until it ends.
TEST_F(KilledProgram, ABackgroundCommandRunsOnToItsTimeLimit) {
    owner_killed(SIGKILL, [&] {
        run("echo $$ > started.pid; sleep 0.3; echo early > started.early; sleep 30", false,
            {.timeout_secs = 1}, true);
        ExecutionOptions handed{.timeout_secs = 60};
        handed.timings.auto_background_after = 300ms;
        run("echo $$ > handed.pid; sleep 0.6; echo early > handed.early; sleep 30", false, handed, false);
    });
    EXPECT_TRUE(written("started.early")) << "it ran on";
    EXPECT_TRUE(written("handed.early")) << "it ran on";
    const pid_t started = pid_written("started.pid");
    const pid_t handed = pid_written("handed.pid");
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(test_support::ends_soon(started)) << "ended at its time limit";
    EXPECT_FALSE(test_support::ends_soon(handed)) << "without a time limit it runs on";
    ::kill(-handed, SIGKILL);
}

}  // namespace
}  // namespace engine::terminal::executor
