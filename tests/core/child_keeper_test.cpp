// A kept child (core/child_keeper.hpp) when the process that started it is
// killed, however: one still in the foreground ends with its whole group as a
// stop ends it, and one in the background runs on to its time limit. The test
// reads what the child's processes wrote in the folder it shares with the
// owner (support/killed_owner.hpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/child_process.hpp"
#include "support/killed_owner.hpp"
#include "support/process_probe.hpp"

namespace {

using namespace std::chrono_literals;
using core::process::Child;
using core::process::Ending;
using core::process::Keeping;
using core::process::RunsOn;

// A shell that ignores SIGTERM and, unless it is ended, writes `marker` after
// about `seconds` (in steps of a tenth of a second, so a SIGTERM that ends one
// step's sleep does not end the wait), after writing its id to `pid_file`.
std::string stubborn(const std::string& pid_file, const std::string& marker, int seconds) {
    return "trap '' TERM; echo $$ > " + pid_file + "; i=0; while [ $i -lt " + std::to_string(seconds * 10) +
           " ]; do sleep 0.1; i=$((i+1)); done; echo late > " + marker;
}

class KeptChild : public test_support::KilledOwner {
protected:
    // `script` under /bin/sh in the shared folder, kept as given and held
    // until the owner is killed.
    std::shared_ptr<Child> start(const std::string& script, Keeping keeping) {
        auto child =
            Child::spawn({"/bin/sh", "-c", script}, {.working_dir = shared().string(), .kept = keeping});
        if (!child) std::_Exit(3);
        return held.emplace_back(*child);
    }

    bool gone(const std::string& pid_file) const { return test_support::ends_soon(pid_in(pid_file)); }

    std::vector<std::shared_ptr<Child>> held;
};

// The owner killed while its child runs in the foreground: the child's group
// gets SIGTERM, then SIGKILL after the grace (a child that ends what it started
// is asked alone first), so nothing that ignores SIGTERM lives on to write.
TEST_F(KeptChild, AForegroundChildEndsWithItsOwnerHoweverTheOwnerDies) {
    struct Case {
        const char* name;
        int signal;
        Ending ending;
    };
    const Case cases[] = {
        {"killed", SIGKILL, Ending::Group},
        {"quit", SIGQUIT, Ending::Group},
        {"through", SIGKILL, Ending::ThroughChild},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = c.name;
        // A member of its group that ignores SIGTERM, and a shell that does too,
        // unless it ends what it started itself (asked alone, as a helper is).
        std::ofstream(shared() / (n + ".member.sh")) << stubborn(n + ".member", n + ".member.late", 2);
        const std::string member = "/bin/sh " + n + ".member.sh &";
        const std::string shell = c.ending == Ending::ThroughChild
                                      ? "trap 'kill -KILL $!; echo asked > " + n +
                                            ".asked; exit 0' TERM; echo $$ > " + n +
                                            ".shell; while :; do sleep 0.1; done"
                                      : stubborn(n + ".shell", n + ".shell.late", 2);
        owner_killed(c.signal, [&] {
            start(member + "\n" + shell, {.ending = c.ending});
            appears(n + ".member");
            appears(n + ".shell");
        });
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = c.name;
        EXPECT_TRUE(gone(n + ".shell"));
        EXPECT_TRUE(gone(n + ".member"));
        EXPECT_EQ(c.ending == Ending::ThroughChild, std::filesystem::exists(shared() / (n + ".asked")));
    }
    std::this_thread::sleep_for(2500ms);
    for (const auto& c : cases) {
        for (const char* late : {".shell.late", ".member.late"})
            EXPECT_FALSE(std::filesystem::exists(shared() / (std::string(c.name) + late))) << c.name << late;
    }
}

// A background child, started so or handed over, runs on once its owner is
// killed, until its time limit (counted from when it went to the background)
// or, without one, until it ends.
TEST_F(KeptChild, ABackgroundChildRunsOnToItsTimeLimit) {
    struct Case {
        const char* name;
        bool started_so;
        std::optional<std::chrono::milliseconds> limit;
    };
    const Case cases[] = {
        {"started", true, 1500ms},
        {"handed", false, 1500ms},
        {"unlimited", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string n = c.name;
        const std::string script =
            "echo $$ > " + n + ".pid; sleep 0.5; echo early > " + n + ".early; sleep 30";
        owner_killed(SIGKILL, [&] {
            const RunsOn runs_on{.limit = c.limit};
            auto child = start(script, {.runs_on = c.started_so ? std::optional(runs_on) : std::nullopt});
            if (!c.started_so) child->run_on_unowned(runs_on);
            appears(n + ".pid");
        });
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(appears(std::string(c.name) + ".early")) << "it ran on";
    }
    std::this_thread::sleep_for(1500ms);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t pid = pid_in(std::string(c.name) + ".pid");
        if (c.limit) {
            EXPECT_TRUE(test_support::ends_soon(pid)) << "ended at its limit";
        } else {
            EXPECT_FALSE(test_support::ends_soon(pid)) << "no limit: it runs on";
            ::kill(-pid, SIGKILL);
        }
    }
}

// The owner killed at moments spread over its children's starts (each start
// one after the other): wherever the kill falls, before the keeper holds the
// child, before the child's program runs or while it runs, nothing started
// lives on to write.
TEST_F(KeptChild, AnOwnerKilledAtAnyMomentOfAStartLeavesNothingRunning) {
    for (int moment = 0; moment < 12; ++moment) {
        SCOPED_TRACE(moment);
        owner_killed(SIGKILL, [&] {
            std::thread([moment] {
                std::this_thread::sleep_for(std::chrono::microseconds(700 * moment));
                ::kill(::getpid(), SIGKILL);
            }).detach();
            for (int n = 0;; ++n)
                start("sleep 0.4; echo late > moment" + std::to_string(moment) + "." + std::to_string(n),
                      {.ending = Ending::Group});
        });
    }
    std::this_thread::sleep_for(1500ms);
    for (const auto& entry : std::filesystem::directory_iterator(shared()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("moment")) << entry.path();
}

}  // namespace
