// Reading a repository's configuration for the gate waits for git no longer
// than two seconds, nor longer than the rest of the line's budget pays for,
// is paid by the time it took, and ends at once on a stop. Where a
// configuration file git would open is not a regular file (a FIFO holds git
// until something writes to it) git is not started at all. Either way the line
// asks, as for any configuration that cannot be read. Judged in mode
// Allowlist inside the boundary, each against a control in the same run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/terminal/boundary_files.hpp"
#include "engine/terminal/permissions/command_judge.hpp"
#include "engine/terminal/permissions/git_configuration.hpp"
#include "engine/terminal/permissions/judge_timing.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;
using Kind = Verdict::Kind;
using Clock = std::chrono::steady_clock;

void make_fifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

class RepositoryReads : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::canonical(dir.path());
        workspace = folder / "ws";
        fs::create_directories(folder / "home");
        terminal_test::boundary_run({"git", "init", "-q", (workspace / "plain").string()}, folder);
        terminal_test::boundary_run({"git", "init", "-q", (workspace / "fifo_config").string()}, folder);
        fs::remove(workspace / "fifo_config" / ".git" / "config");
        make_fifo(workspace / "fifo_config" / ".git" / "config");
        terminal_test::boundary_run({"git", "init", "-q", (workspace / "fifo_include").string()}, folder);
        std::ofstream(workspace / "fifo_include" / ".git" / "config", std::ios::app) << "[include]\n\tpath = ../included\n";
        make_fifo(workspace / "fifo_include" / "included");
        context = {.workspace = workspace,
                   .start_dir = workspace,
                   .search_path = {"/usr/bin", "/bin"},
                   .home = (folder / "home").string(),
                   .environment = {"HOME=" + (folder / "home").string(), "GIT_CONFIG_NOSYSTEM=1"}};
    }

    std::pair<Verdict, Clock::duration> timed(const std::string& line) const {
        return permissions_test::timed_verdict(line, context, permissions_test::TimedBy::Wall);
    }

    // How long after a stop `after` into the judgement it ended (less than nothing when it ended first).
    Clock::duration ended_after_stop(const std::string& line, std::chrono::milliseconds after) {
        const auto [verdict, late] =
            permissions_test::verdict_stopped_after(line, context, after, permissions_test::TimedBy::Wall);
        EXPECT_NE(verdict.kind, Kind::Allowed) << verdict.message;
        return late;
    }

    test_support::TempDir dir;
    fs::path folder;
    fs::path workspace;
    JudgeContext context;
};

TEST_F(RepositoryReads, AFifoInTheConfigurationAsksWithinTheWaitForGitAndASecondOfAStop) {
    const auto [control, control_took] = timed("cd plain && git status");
    EXPECT_EQ(control.kind, Kind::Allowed) << control.message;
    for (const std::string repository : {"fifo_config", "fifo_include"}) {
        SCOPED_TRACE(repository);
        const auto line = "cd " + repository + " && git status";
        const auto [verdict, took] = timed(line);
        EXPECT_EQ(verdict.kind, Kind::NeedsApproval);
        EXPECT_NE(verdict.message.find("configuration cannot be read"), std::string::npos) << verdict.message;
        EXPECT_LT(took, control_took + kMaxGitReadTime + std::chrono::seconds(1));
        EXPECT_LT(ended_after_stop(line, std::chrono::milliseconds(200)), std::chrono::seconds(1));
    }
    // The FIFO itself is named, and git never opened it.
    const auto verdict = timed("cd fifo_config && git status").first;
    EXPECT_NE(verdict.message.find((workspace / "fifo_config/.git/config").string() + " is not a regular file"),
              std::string::npos)
        << verdict.message;
}

// Twenty repositories in one short line, with a git that takes a tenth of a
// second to start as on a loaded machine: the reads stop once the budget is
// spent, and the line asks within a second of the same line without git and
// the waiting the budget pays for.
TEST_F(RepositoryReads, ManyRepositoriesInAShortLineAskOnceTheBudgetIsSpent) {
    fs::create_directories(folder / "slow");
    std::ofstream(folder / "slow" / "git") << "#!/bin/sh\nsleep 0.1\nexec /usr/bin/git \"$@\"\n";
    fs::permissions(folder / "slow" / "git", fs::perms::owner_all);
    std::string line, control;
    for (int i = 0; i < 20; ++i) {
        const auto repository = "q" + std::to_string(i);
        terminal_test::boundary_run({"git", "init", "-q", (workspace / repository).string()}, folder);
        line += "git -C " + repository + " status; ";
        control += "cat -A " + repository + " status; ";
    }
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "a slow git" : "git");
        if (slow) context.search_path.insert(context.search_path.begin(), (folder / "slow").string());
        const auto [verdict, took] = timed(line);
        const auto [control_verdict, control_took] = timed(control);
        EXPECT_LT(took, control_took + kMaxGitReadTime + std::chrono::seconds(1)) << verdict.message;
        if (slow) {
            EXPECT_EQ(verdict.kind, Kind::NeedsApproval) << verdict.message;
        }
    }
}

}  // namespace
}  // namespace engine::terminal::permissions
