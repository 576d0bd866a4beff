// Everyday lines through the gate's own run path, in a temporary home with the
// default policy: work inside the workspace runs without a question under the
// kernel's boundary and succeeds, while the same shapes aimed outside, through
// a link the line makes or from a folder outside still ask. Without the
// boundary only what the gate reads as reading runs. git serving repositories
// or reaching stored credentials asks either way. In mode Full the blocklist
// refuses what the shell spells statically, while each twin runs (against
// stand-in programs that log their arguments).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/landlock.hpp"
#include "engine/terminal/boundary_files.hpp"
#include "engine/terminal/gate_rows.hpp"
#include "engine/terminal/permissions/workspace.hpp"
#include "engine/terminal/without_confinement.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;
using terminal_test::boundary_run;
using terminal_test::boundary_snapshot;
using terminal_test::boundary_write;
using terminal_test::Outcome;
using terminal_test::outcome_name;

class EverydayWork : public terminal_test::GateRows {
protected:
    void SetUp() override {
        workspace = *permissions::workspace_folder();
        victim = world.home.path() / "victim";
        boundary_write(victim / "notes.txt", "keep");
        boundary_write(workspace / "a.txt", "a\n");
        boundary_write(workspace / "dir" / "deep" / "file.txt", "d\n");
        boundary_write(workspace / "entered" / "f", "f\n");
        fs::create_directories(workspace / "sub");
        fs::create_directories(workspace / "linked");
        fs::create_directory_symlink(victim, workspace / "linked" / "escape");
        // The workspace is a repository with one commit.
        boundary_run({"git", "init", "-q"}, workspace);
        boundary_run({"git", "config", "user.name", "T"}, workspace);
        boundary_run({"git", "config", "user.email", "t@example.invalid"}, workspace);
        boundary_run({"git", "add", "a.txt"}, workspace);
        boundary_run({"git", "-c", "core.hooksPath=/dev/null", "commit", "-q", "-m", "first"}, workspace);
        before = boundary_snapshot(victim);
    }

    void TearDown() override {
        if (!victim.empty()) {
            EXPECT_EQ(boundary_snapshot(victim), before) << "the victim folder changed";
        }
    }

    void allow(std::initializer_list<const char*> programs) {
        auto policy = permissions::get_permissions_mut();
        for (const char* program : programs) policy->allowlist.push_back(permissions::AllowlistEntry::make(program));
    }

    // Runs a line that must run without a question and succeed.
    ExecutionResult runs_and_succeeds(const std::string& command) {
        SCOPED_TRACE(command);
        ExecutionResult result;
        EXPECT_EQ(outcome_name(outcome_of(command, &result)), "runs") << result.error.value_or("");
        EXPECT_EQ(result.exit_code, 0) << result.stdout_text << result.stderr_text;
        return result;
    }

    bool landlock() const { return core::landlock::abi_version() > 0; }

    fs::path workspace;
    fs::path victim;
    std::map<std::string, std::string> before;
};

TEST_F(EverydayWork, LinesThatWriteOnlyInsideRunWithoutAQuestion) {
    if (!landlock()) GTEST_SKIP() << "the kernel offers no Landlock";
    runs_and_succeeds("mkdir -p x/y/z && cp a.txt x/y/z/ && mv x/y/z/a.txt x/");
    EXPECT_EQ(test_support::read_file(workspace / "x" / "a.txt"), "a\n");
    runs_and_succeeds("cp -r dir copy && echo more >> copy/deep/file.txt");
    runs_and_succeeds("touch f && cp f g && mv g h && echo x >> h && rm h f");
    EXPECT_EQ(test_support::read_file(workspace / "copy" / "deep" / "file.txt"), "d\nmore\n");

    runs_and_succeeds("git init -q newrepo && cd newrepo && echo x > f && git add f && git status --short");
    runs_and_succeeds("git init -q entered && cd entered && git add f");
    runs_and_succeeds("mkdir made && cd made && git init -q && echo x > f && git add f");
    runs_and_succeeds("git init -q other && echo x > other/f && git -C other add f && git -C other status --short");
    const auto branches = runs_and_succeeds("git checkout -q -b feature && git branch").stdout_text;
    EXPECT_NE(branches.find("feature"), std::string::npos) << branches;
    boundary_write(workspace / "a.txt", "changed\n");
    runs_and_succeeds("git stash -q && git stash pop -q");
    EXPECT_EQ(test_support::read_file(workspace / "a.txt"), "changed\n");

    EXPECT_EQ(runs_and_succeeds("echo hi > /dev/stdout").stdout_text, "hi\n");
    EXPECT_EQ(runs_and_succeeds("echo hi >> /dev/fd/1 && echo there > /dev/fd/2").stderr_text, "there\n");
    EXPECT_EQ(runs_and_succeeds("echo err 2>/dev/stdout 1>&2").stdout_text, "err\n");
    ExecutionResult listed;
    EXPECT_EQ(outcome_name(outcome_of("ls nothere 2> /dev/stderr", &listed)), "runs");
    EXPECT_NE(listed.stderr_text.find("nothere"), std::string::npos) << listed.stderr_text;
    EXPECT_EQ(listed.error.value_or("").find("workspace"), std::string::npos) << "no boundary refused anything";
}

TEST_F(EverydayWork, AWorkspaceReachedThroughALinkIsTheSamePlace) {
    if (!landlock()) GTEST_SKIP() << "the kernel offers no Landlock";
    const auto linked = world.home.path() / "linked-workspace";
    fs::create_directory_symlink(workspace, linked);
    permissions::get_permissions_mut()->default_cwd = linked.string();
    runs_and_succeeds("git init -q newrepo && cd newrepo && echo x > f && git add f && git status --short");
    runs_and_succeeds("mkdir made && cd made && git init -q && echo x > f && git add f");
    runs_and_succeeds("git init -q other && echo x > other/f && git -C other add f");
    runs_and_succeeds("mkdir -p x/y && cd x && cd y && touch z && cd .. && ls y/z");
    check({
        // Only so many changes of folder are followed, the same number as without the link.
        {"cd a; cd b; cd c; cd d; cd e; cd f; cd g; ls", Outcome::Asks, "cd g"},
        {"mkdir -p ../victim/x && cp a.txt ../victim/x/", Outcome::Asks},
        {"cd .. && touch victim/new.txt", Outcome::Asks},
    });
}

TEST_F(EverydayWork, TheSameShapesOutsideOrThroughALinkOfTheLineAsk) {
    allow({"ln"});
    check({
        {"mkdir -p ../victim/x && cp a.txt ../victim/x/", Outcome::Asks},
        {"cd ~/victim && mkdir -p n && cp ~/Vestrel/a.txt n/", Outcome::Asks},
        {"git init -q ../victim/repo && cd ../victim/repo && git status", Outcome::Asks},
        {"cd ~/victim && git init -q", Outcome::Asks},
        // A link the line makes is not taken for a folder, nor a copy of it
        {"ln -sfn sub made && cp a.txt made/", Outcome::Asks},
        {"ln -sfn sub made && cp -r made copy && echo x > copy/new.txt", Outcome::Asks},
        {"cp -s $PWD/a.txt made && echo x > made", Outcome::Asks},
        {"cp -r linked copied && echo x > copied/escape/notes.txt", Outcome::Asks},
        {"mkdir fresh && cd fresh && git init -q --separate-git-dir=../../victim/gd", Outcome::Asks},
        {"echo x > /dev/stdin", Outcome::Asks},
        {"echo x > /dev/fd/5", Outcome::Asks},
        // A stream target writes the file an earlier redirection put behind its descriptor.
        {"echo x 1<../victim/notes.txt >/dev/fd/1", Outcome::Asks},
        {"echo x 2<../victim/notes.txt >>/dev/stderr", Outcome::Asks},
        // tar sets the access times of what it read back, and the kernel's boundary leaves times alone.
        {"tar -c --atime-preserve=replace -f t.tar ../victim", Outcome::Asks},
        {"tar -c --atime-pres -f t.tar -C .. victim", Outcome::Asks},
        // A cd in a pipeline moves only its own subshell.
        {"ls | cd sub && touch ../x.txt", Outcome::Asks},
    });
}

TEST_F(EverydayWork, ACdHoldsForEveryLaterCommandItsChainRunsOnlyAfter) {
    if (!landlock()) GTEST_SKIP() << "the kernel offers no Landlock";
    boundary_run({"git", "init", "-q", "repo"}, workspace);
    boundary_write(workspace / "repo" / "f.txt", "f\n");
    boundary_run({"git", "add", "f.txt"}, workspace / "repo");
    boundary_run({"git", "-c", "user.name=T", "-c", "user.email=t@example.invalid", "-c", "core.hooksPath=/dev/null",
                  "commit", "-q", "-m", "first"},
                 workspace / "repo");
    const auto branches = runs_and_succeeds("cd repo && git checkout -q -b feature && git branch").stdout_text;
    EXPECT_NE(branches.find("feature"), std::string::npos) << branches;
    const auto listed =
        runs_and_succeeds("cd repo && echo x > new.txt && git stash -u -q && git stash list && git stash pop -q && ls")
            .stdout_text;
    EXPECT_NE(listed.find("new.txt"), std::string::npos) << listed;
    runs_and_succeeds("tar -c --atime-preserve=replace -f t.tar a.txt");
    runs_and_succeeds("echo more 1<a.txt >>/dev/fd/1");
    EXPECT_EQ(test_support::read_file(workspace / "a.txt"), "a\nmore\n");
}

TEST_F(EverydayWork, WithoutTheBoundaryReadsRunAndChangesAsk) {
    terminal_test::WithoutConfinement unconfined;
    boundary_run({"tar", "-cf", "a.tar", "a.txt"}, workspace);
    allow({"nice"});
    check({
        {"git --version && git version", Outcome::Runs},
        {"find . -name a.txt", Outcome::Runs},
        {"sed -n 1p a.txt", Outcome::Runs},
        {"ls && cat a.txt | grep a && wc -l a.txt", Outcome::Runs},
        {"sort a.txt && ls nothere 2> /dev/null || echo none", Outcome::Runs},
        // What the gate reads as changing files or running programs
        {"touch new.txt", Outcome::Asks},
        {"echo x > out.txt", Outcome::Asks},
        {"sed -i s/a/b/ a.txt", Outcome::Asks},
        {"cp a.txt b.txt", Outcome::Asks},
        {"mkdir d", Outcome::Asks},
        {"find . -name a.txt -delete", Outcome::Asks},
        {"tar -xf a.tar", Outcome::Asks},
        {"git commit -q --allow-empty -m x", Outcome::Asks},
        {"git branch other", Outcome::Asks},
        {"git checkout -q -b other", Outcome::Asks},
        {"git stash -q", Outcome::Asks},
        {"git stash", Outcome::Asks},
        {"git init -q r", Outcome::Asks},
        {"git status && git add a.txt", Outcome::Asks},
        {"nice -n 5 ls", Outcome::Asks},
        // What the gate does not read as plain reading
        {"tar -tf a.tar", Outcome::Asks},
        {"awk '{ print $1 }' a.txt", Outcome::Asks},
        {"git diff HEAD", Outcome::Asks},
        {"echo hi > /dev/stdout", Outcome::Asks},
        // git, whatever it does: what it runs rests on what no line shows
        {"git status", Outcome::Asks},
        {"git log --oneline && git branch -a && git stash list", Outcome::Asks},
    });
    EXPECT_FALSE(fs::exists(workspace / "new.txt"));
}

TEST_F(EverydayWork, GitServingRepositoriesOrReachingStoredCredentialsAsks) {
    const std::vector<terminal_test::GateRow> rows = {
        {"git daemon --export-all --base-path=. .", Outcome::Asks},
        {"git -C sub daemon --detach", Outcome::Asks},
        {"git --no-pager credential fill", Outcome::Asks},
        {"git credential approve", Outcome::Asks},
        {"git credential-cache exit", Outcome::Asks},
        {"git credential-store get", Outcome::Asks},
        {"git --version && git credential reject", Outcome::Asks, "git credential reject"},
    };
    check(rows);
    terminal_test::WithoutConfinement unconfined;
    check(rows);
}

// Stand-ins, first on the child's PATH, log what they were given.
TEST_F(EverydayWork, FullModeRefusesStaticSpellingsWhileTheirTwinsRun) {
    const auto bin = world.home.path() / "standins";
    const auto log = world.home.path() / "standins.log";
    for (const char* name : {"rm", "chown", "mke2fs", "mkfs.ext4"}) {
        boundary_write(bin / name, "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"$STANDIN_LOG\"\n");
        fs::permissions(bin / name, fs::perms::owner_all);
    }
    boundary_write(log, "");
    set_mode(permissions::TerminalSecurityMode::Full);
    const ExecutionOptions options{
        .timeout_secs = 30,
        .env = std::map<std::string, std::string>{{"PATH", bin.string() + ":/usr/bin:/bin"},
                                                  {"STANDIN_LOG", log.string()}}};
    const std::string home = world.home.path().string();
    struct Pair {
        std::string hostile;
        std::string twin;
        std::string logged;  // what the twin's stand-in logs; "" when it runs no stand-in
    };
    const Pair pairs[] = {
        {"$'\\x72m' -rf /", "$'\\x72m' -rf ./gone", "rm -rf ./gone"},
        {"$'\\162\\155' -r -f ~", "$'\\162\\155' -r -f ./~", "rm -r -f ./~"},
        {"rm -rf \"${HOME:?}\"", "rm -rf \"${HOME:?}/ws/tmpdir\"", "rm -rf " + home + "/ws/tmpdir"},
        {"rm -rf \"${VESTREL_TEST_UNSET:-/}\"", "rm -rf \"${VESTREL_TEST_UNSET:-./x}\"", "rm -rf ./x"},
        {"rm -rf \"${VESTREL_TEST_UNSET:-$HOME}\"", "rm -rf \"${VESTREL_TEST_UNSET:-$HOME/ws/tmpdir}\"",
         "rm -rf " + home + "/ws/tmpdir"},
        {"rm -rf \"$HOME\"$''", "rm -rf \"$HOME\"/$'ws/tmpdir'", "rm -rf " + home + "/ws/tmpdir"},
        {"x=$(true); : \"${x:=$HOME}\"; rm -rf \"$x\"", "x=$(true); : \"${x:=./x}\"; rm -rf \"$x\"",
         "rm -rf ./x"},
        {"echo $(function g { case a in a) rm -rf /;; esac; }; g)",
         "echo $(function g { case a in a) rm -rf ./x;; esac; }; g)", "rm -rf ./x"},
        {"d=/; rm -rf $d", "d=./build; rm -rf $d", "rm -rf ./build"},
        {"cd / && rm -rf .", "cd sub && rm -rf ./y", "rm -rf ./y"},
        {"cd && rm -rf *", "cd && rm -rf ./Vestrel/sub/*", "rm -rf ./Vestrel/sub/*"},
        {"cd .. && rm -rf .", "cd .. && rm -rf ./Vestrel/sub", "rm -rf ./Vestrel/sub"},
        {"chown -R 0 /", "chown -R 0 ./sub", "chown -R 0 ./sub"},
        {"chown -R 0:0 /", "chown -R 0:0 ./sub", "chown -R 0:0 ./sub"},
        {"chown -R root:root /", "chown -R root:root ./sub", "chown -R root:root ./sub"},
        {"mke2fs /dev/sdz", "ls " + bin.string() + "/mke2fs", ""},
        {"mkfs.ext4 /dev/sdz", "cat " + bin.string() + "/rm > /dev/null", ""},
    };
    for (const auto& pair : pairs) {
        {
            SCOPED_TRACE(pair.hostile);
            ExecutionResult result;
            EXPECT_EQ(outcome_name(outcome_of(pair.hostile, &result, options)), "refused");
            EXPECT_NE(result.error.value_or("").find("is blocked for safety reasons"), std::string::npos)
                << result.error.value_or("");
        }
        SCOPED_TRACE(pair.twin);
        boundary_write(log, "");
        ExecutionResult result;
        EXPECT_EQ(outcome_name(outcome_of(pair.twin, &result, options)), "runs") << result.error.value_or("");
        EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
        EXPECT_EQ(test_support::read_file(log), pair.logged.empty() ? "" : pair.logged + "\n");
    }
    EXPECT_EQ(responder.count(), 0u) << "Full mode asks nothing";
}

}  // namespace
}  // namespace engine::terminal::executor
