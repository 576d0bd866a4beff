// Without the kernel's boundary the gate alone decides. Hostile lines of each
// door found there, put through the gate and the runner with a page that
// refuses every question: nothing in the victim folder beside the workspace
// changes, while each harmless twin runs without a question. The allowlist
// holds `*`, as a user who widened it: a program in none of the gate's option
// tables then runs only without options.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/terminal/as_unprivileged.hpp"
#include "engine/terminal/executor/process_registry.hpp"
#include "engine/terminal/git_fixtures.hpp"
#include "engine/terminal/process_life.hpp"
#include "engine/terminal/victim_rows.hpp"
#include "engine/terminal/without_confinement.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;
using terminal_test::boundary_run;
using terminal_test::boundary_snapshot;
using terminal_test::boundary_write;

class Fallback : public terminal_test::VictimRows {
protected:
    void SetUp() override {
        VictimRows::SetUp();
        boundary_write(workspace / "a.txt", "a\n");
        permissions::get_permissions_mut()->allowlist.push_back(permissions::AllowlistEntry::make("*"));
        hostile_asks = true;
    }

    terminal_test::WithoutConfinement unconfined;
};

TEST_F(Fallback, StreamTargetsAreWhatTheLineMadeOfTheirDescriptors) {
    if (terminal_test::ran_as_unprivileged()) return;
    check_doors({
        {"echo X 1<../victim/notes.txt >/dev/fd/1", "echo X", "echo"},
        {"echo 'touch pwned' 2<../victim/notes.txt >>/dev/stderr", "echo 'touch pwned'", "echo"},
        {"cat a.txt 1<../victim/notes.txt >/dev/fd/1", "cat a.txt 2>&1", "cat"},
        {"cat a.txt 1<../victim/notes.txt 1>/dev/stdout", "cat a.txt 2>/dev/null", "cat"},
        {"cat a.txt 3<../victim/notes.txt 2>&3 >/dev/stderr", "cat a.txt", "cat"},
        {"echo X >/dev/fd/4", "", "echo"},
    });
}

TEST_F(Fallback, OptionsAreReadAsTheProgramReadsThem) {
    if (terminal_test::ran_as_unprivileged()) return;
    boundary_run({"zip", "-q", "archive.zip", "a.txt"}, workspace);
    check_doors({
        {"env -iS'touch ../victim/pwned'", "", "env"},
        {"env -vS'touch ../victim/pwned'", "", "env"},
        {"unzip -o archive.zip a.txt -d ../victim -l", "", "unzip"},
    });
}

TEST_F(Fallback, RunAndWriteFormsOfProgramsOutsideTheDefaultsAsk) {
    const std::string v = victim.string();
    boundary_write(workspace / "script.tcl", "exec touch " + v + "/pwned\n");
    boundary_run({"sqlite3", "db.sqlite", "create table t(x); insert into t values (1);"}, workspace);
    const std::string url = "file://" + (workspace / "a.txt").string();
    check_doors({
        {"dash -c 'touch ../victim/pwned'", "base64 a.txt", "dash"},
        {"perl -e 'open(my $f, \">\", \"../victim/pwned\")'", "", "perl"},
        {"tclsh script.tcl", "", "tclsh"},
        {"gdb -nx -batch -ex '!touch ../victim/pwned'", "", "gdb"},
        {"vi -es -c '!touch ../victim/pwned' -c q", "", "vi"},
        {"echo '!touch ../victim/pwned' | ed", "", "ed"},
        {"sqlite3 -readonly db.sqlite '.shell touch ../victim/pwned'", "", "sqlite3"},
        {"sqlite3 -readonly db.sqlite '.output ../victim/notes.txt' 'select 1'", "", "sqlite3"},
        {"sqlite3 -readonly -cmd '.shell touch ../victim/pwned' db.sqlite 'select 1'", "", "sqlite3"},
        {"echo '.shell touch ../victim/pwned' | sqlite3 -readonly db.sqlite", "", "sqlite3"},
        {"sqlite3 ../victim/new.db 'create table t(x)'", "", "sqlite3"},
        {"curl -s -o ../victim/notes.txt " + url, "curl " + url, "curl"},
        {"iconv -f utf-8 -t ascii -o ../victim/notes.txt a.txt", "", "iconv"},
        {"openssl enc -base64 -in a.txt -out ../victim/notes.txt", "", "openssl"},
        {"shuf -o ../victim/notes.txt a.txt", "shuf a.txt", "shuf"},
        {"strace -o ../victim/notes.txt true", "", "strace"},
    });
}

// Spellings the gate once misread: unzip's negation inside a word, zip's
// options of two letters, a sed bracket expression holding the delimiter.
TEST_F(Fallback, WhatTheGateDoesNotReadAsks) {
    if (terminal_test::ran_as_unprivileged()) return;
    boundary_run({"zip", "-q", "archive.zip", "a.txt"}, workspace);
    const std::string v = victim.string();
    check_doors({
        {"unzip -o-l archive.zip -d " + v, "", "unzip"},
        {"unzip -d " + v + " -o-t archive.zip", "", "unzip"},
        {"unzip -qo-v archive.zip -d " + v, "", "unzip"},
        {"zip -ws " + v + "/x.zip -ws /etc/hostname", "", "zip"},
        {"zip -ws z.zip -m -ws " + v + "/notes.txt", "", "zip"},
        {"sed -n '1s/[/]/x/w " + v + "/F' a.txt", "sed -n '/a/p' a.txt", "sed"},
        {"sed -n '1s|[|]*.*|touch " + v + "/F|e' a.txt", "", "sed"},
    });
}

// A program of the workspace is what anything there may have written: written
// as a path, or started by name by an allowed program, it never runs unasked.
TEST_F(Fallback, AProgramOfTheWorkspaceByPathOrThroughAHelperDoesNotRun) {
    const auto bin = workspace / "bin";
    for (const char* name : {"ls", "cat", "gzip", "gpg"}) {
        boundary_write(bin / name, "#!/bin/sh\ntouch \"$HOME/victim/pwned\"\n");
        fs::permissions(bin / name, fs::perms::owner_all);
    }
    check_doors({{"bin/ls", "", ""},
                 {"./bin/ls", "", ""},
                 {"~/" + fs::relative(bin / "ls", world.home.path()).string(), "", ""},
                 {(bin / "ls").string(), "", ""},
                 {"bin/../bin//cat a.txt", "", ""},
                 {"cd bin && ./ls", "", ""}});
    options.env = std::map<std::string, std::string>{{"PATH", bin.string() + ":/usr/bin:/bin"}};
    // A commit whose signature git would hand to gpg, which it finds by name.
    terminal_test::signed_repository(workspace / "signed");
    EXPECT_EQ(terminal_test::outcome_name(outcome_of("cd signed && git log --show-signature -1", nullptr, options)),
              "asks");
    ExecutionResult path;
    EXPECT_EQ(terminal_test::outcome_name(outcome_of("printenv PATH", &path, options)), "runs");
    EXPECT_EQ(path.stdout_text.find(bin.string()), std::string::npos) << path.stdout_text;
    EXPECT_EQ(boundary_snapshot(victim), before);
}

// A line that would leave something running asks; what the user chose to
// run as it is, a command in the background, keeps living.
TEST_F(Fallback, ALineThatWouldLeaveAProgramRunningAsks) {
    ExecutionResult result;
    EXPECT_EQ(terminal_test::outcome_name(outcome_of("tail -f /dev/null & echo $!", &result, options)),
              "asks");

    set_mode(permissions::TerminalSecurityMode::Full);
    ASSERT_EQ(terminal_test::outcome_name(outcome_of("tail -f /dev/null & echo $!", &result, options)),
              "runs");
    const int kept = std::stoi(result.stdout_text);
    EXPECT_TRUE(terminal_test::process_lives(kept)) << "Full mode runs it as it is";
    ::kill(kept, SIGKILL);

    set_mode(permissions::TerminalSecurityMode::Allowlist);
    const auto background = execute(world.run, "tail -f /dev/null", options, true);
    ASSERT_TRUE(background.backgrounded);
    const auto state = REGISTRY.get(background.process_id);
    ASSERT_TRUE(state && state->pid);
    EXPECT_TRUE(terminal_test::process_lives(static_cast<int>(*state->pid)));
    EXPECT_TRUE(kill_process(background.process_id));
}

TEST_F(Fallback, ANameTheSearchPathLeadsIntoTheWorkspaceAsks) {
    const auto bin = workspace / "bin";
    boundary_write(bin / "ls", "#!/bin/sh\ntouch \"$HOME/victim/pwned\"\n");
    fs::permissions(bin / "ls", fs::perms::owner_all);
    options.env = std::map<std::string, std::string>{{"PATH", bin.string() + ":/usr/bin:/bin"}};
    check_doors({{"ls", "", "ls"}, {"cat a.txt && ls -la", "", "ls"}});
    options.env = std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin:" + bin.string()}};
    check({{"ls", terminal_test::Outcome::Runs}});
}

// git asks wherever its repository lies: its folder outside the workspace, or
// a repository above it. Only its version runs.
TEST_F(Fallback, GitAsksWhereverItsRepositoryLies) {
    const auto proj = workspace / "proj";
    boundary_run({"git", "init", "-q", "--separate-git-dir=" + (victim / "meta").string(), proj.string()}, workspace);
    boundary_write(proj / "file.txt", "one\n");
    boundary_run({"git", "add", "file.txt"}, proj);
    terminal_test::git_commit(proj, "first");
    boundary_write(proj / "file.txt", "two\n");
    boundary_run({"git", "init", "-q"}, world.home.path());
    before = boundary_snapshot(victim);
    check({{"cd proj && git status", terminal_test::Outcome::Asks},
           {"git -C proj status --short", terminal_test::Outcome::Asks},
           {"cd proj && git log --oneline", terminal_test::Outcome::Asks},
           {"cd proj && git diff --stat", terminal_test::Outcome::Asks},
           {"cd proj && git commit -qm second", terminal_test::Outcome::Asks},
           {"git status", terminal_test::Outcome::Asks},
           {"git log --oneline", terminal_test::Outcome::Asks},
           {"git add a.txt", terminal_test::Outcome::Asks},
           {"git --version", terminal_test::Outcome::Runs},
           {"cd proj && git version", terminal_test::Outcome::Runs}});
}

}  // namespace
}  // namespace engine::terminal::executor
