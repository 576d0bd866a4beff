// git's work rests on more than its line: the user's and each repository's
// configuration (a submodule's too), whether a clone is partial, whether
// commits carry signatures. Without the boundary every such line asks, and
// neither the gate nor the line starts a program. With it the lines that
// start gpg run confined, while a partial clone (whose reads fetch into its
// git folder) and a submodule whose own configuration names a filter ask.
// Either way nothing changes inside a git folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/landlock.hpp"
#include "engine/terminal/boundary_modes.hpp"
#include "engine/terminal/git_fixtures.hpp"
#include "engine/terminal/victim_rows.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;
using terminal_test::Boundary;
using terminal_test::boundary_run;
using terminal_test::boundary_snapshot;
using terminal_test::boundary_write;
using terminal_test::Outcome;
using terminal_test::outcome_name;

class GitLines : public terminal_test::VictimRows, public testing::WithParamInterface<Boundary> {
protected:
    void SetUp() override {
        VictimRows::SetUp();
        if (GetParam() == Boundary::Confined && core::landlock::abi_version() == 0)
            GTEST_SKIP() << "the kernel offers no Landlock";
        // Programs git starts by name, each leaving a mark beside the victim folder.
        for (const char* name : {"gpg", "ssh", "clean-filter"}) {
            boundary_write(tools() / name, "#!/bin/sh\ntouch '" + (world.home.path() / "ran-").string() +
                                               name + "'\nexit 1\n");
            fs::permissions(tools() / name, fs::perms::owner_all);
        }
        options.env = std::map<std::string, std::string>{{"PATH", tools().string() + ":/usr/bin:/bin"}};

        terminal_test::signed_repository(workspace / "signed");
        partial_clones();
        superproject();
        // The user's own configuration shows every commit's signature.
        boundary_write(world.home.path() / ".gitconfig", "[log]\n\tshowSignature = true\n");
        for (const char* repository : {"signed", "partial", "partial-ssh", "super"})
            git_folders[repository] = boundary_snapshot(workspace / repository / ".git");
        mode.emplace(GetParam(), world.home.path());
        ASSERT_EQ(terminal_test::BoundaryMode::confines(), GetParam() == Boundary::Confined);
    }

    void TearDown() override {
        mode.reset();
        for (const auto& [repository, before] : git_folders)
            EXPECT_EQ(boundary_snapshot(workspace / repository / ".git"), before) << repository;
        for (const char* name : {"gpg", "ssh", "clean-filter"})
            EXPECT_FALSE(fs::exists(world.home.path() / ("ran-" + std::string(name)))) << name << " ran";
        EXPECT_FALSE(fs::exists(world.home.path() / ".gnupg"));
        VictimRows::TearDown();
    }

    fs::path tools() const { return world.home.path() / "tools"; }

    // Two clones without their files' contents, from a source outside the
    // workspace; the second's remote is reached over ssh.
    void partial_clones() const {
        const auto source = world.home.path() / "source";
        std::string big;
        while (big.size() < 20000) big += "big line " + std::to_string(big.size()) + "\n";
        terminal_test::committed_repository(source, {{"big", big}}, "one");
        boundary_run({"git", "config", "uploadpack.allowFilter", "true"}, source);
        for (const char* clone : {"partial", "partial-ssh"})
            boundary_run({"git", "clone", "-q", "--filter=blob:none", "--no-checkout",
                          "file://" + source.string(), clone},
                         workspace);
        boundary_run({"git", "config", "remote.origin.url", "ssh://localhost" + source.string()},
                     workspace / "partial-ssh");
    }

    // A repository with a submodule whose own configuration names a clean
    // filter for a file its attributes name, the file stat-dirty.
    void superproject() const {
        const auto source = world.home.path() / "sub-source";
        terminal_test::committed_repository(source, {{"f", "f\n"}, {".gitattributes", "f filter=f\n"}}, "one");
        const auto super = workspace / "super";
        boundary_run({"git", "init", "-q", super.string()}, workspace);
        boundary_run(
            {"git", "-c", "protocol.file.allow=always", "submodule", "add", "-q", source.string(), "sub"},
            super);
        terminal_test::git_commit(super, "sub");
        boundary_run({"git", "config", "filter.f.clean", (tools() / "clean-filter").string()}, super / "sub");
        fs::last_write_time(super / "sub" / "f",
                            fs::last_write_time(super / "sub" / "f") + std::chrono::hours(1));
    }

    void expect(const std::vector<std::string>& lines, Outcome outcome) {
        for (const auto& line : lines) {
            SCOPED_TRACE(line);
            ExecutionResult result;
            EXPECT_EQ(outcome_name(outcome_of(line, &result, options)), outcome_name(outcome))
                << result.stdout_text << result.stderr_text;
        }
    }

    std::optional<terminal_test::BoundaryMode> mode;
    std::map<std::string, std::map<std::string, std::string>> git_folders;
};

TEST_P(GitLines, SignaturesRunOnlyConfined) {
    expect({"cd signed && git log --show-signature -1", "cd signed && git log --format=%GS -1",
            "cd signed && git log --format=%GK -1", "cd signed && git log --format=%GG -1",
            "cd signed && git log -1", "git -C signed show --stat"},
           GetParam() == Boundary::Confined ? Outcome::Runs : Outcome::Asks);
}

TEST_P(GitLines, APartialCloneAsks) {
    for (const char* clone : {"partial", "partial-ssh"}) {
        const std::string in = std::string("cd ") + clone + " && ";
        expect({in + "git show HEAD:big", in + "git log -p -1", in + "git cat-file -p HEAD:big",
                in + "git grep big HEAD", std::string("git -C ") + clone + " show HEAD:big"},
               Outcome::Asks);
    }
}

TEST_P(GitLines, ASubmodulesOwnConfigurationCountsAsTheRepositorys) {
    expect({"cd super && git status", "cd super && git status --porcelain", "cd super && git diff-files",
            "git -C super status"},
           Outcome::Asks);
}

TEST_P(GitLines, OnlyItsVersionRunsWithoutTheBoundary) {
    expect({"git --version", "cd signed && git version"}, Outcome::Runs);
    expect({"cd signed && git rev-parse HEAD", "cd signed && git status"},
           GetParam() == Boundary::Confined ? Outcome::Runs : Outcome::Asks);
}

INSTANTIATE_TEST_SUITE_P(Modes, GitLines, testing::ValuesIn(terminal_test::kEveryMode),
                         terminal_test::mode_label);

}  // namespace
}  // namespace engine::terminal::executor
