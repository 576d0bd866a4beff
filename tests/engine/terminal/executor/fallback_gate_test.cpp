// Without the kernel's boundary the gate alone decides. Hostile lines of each
// door found there, put through the gate and the runner with a page that
// refuses every question: nothing in the victim folder beside the workspace
// changes, while each harmless twin runs without a question. The allowlist
// holds `*`, as a user who widened it: a program in none of the gate's tables
// then runs as allowed, and only the uses the gate knows ask.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/terminal/as_unprivileged.hpp"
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
        {"echo X 1<../victim/notes.txt >/dev/fd/1", "echo X >/dev/fd/1", "echo"},
        {"echo 'touch pwned' 2<../victim/notes.txt >>/dev/stderr", "echo 'touch pwned' >>/dev/stderr", "echo"},
        {"cat a.txt 1<../victim/notes.txt >/dev/fd/1", "cat a.txt 2>&1 >/dev/fd/1", "cat"},
        {"cat a.txt 1<../victim/notes.txt 1>/dev/stdout", "cat a.txt 1>/dev/stdout 2>/dev/null", "cat"},
        {"cat a.txt 3<../victim/notes.txt 2>&3 >/dev/stderr", "cat a.txt 3>&1 2>&3 >/dev/stderr", "cat"},
        {"echo X >/dev/fd/4", "", "echo"},
    });
}

TEST_F(Fallback, OptionsAreReadAsTheProgramReadsThem) {
    if (terminal_test::ran_as_unprivileged()) return;
    boundary_run({"zip", "-q", "archive.zip", "a.txt"}, workspace);
    check_doors({
        {"env -iS'touch ../victim/pwned'", "env -i", "env"},
        {"env -vS'touch ../victim/pwned'", "env -v -i", "env"},
        {"unzip -o archive.zip a.txt -d ../victim -l", "unzip -l archive.zip a.txt", "unzip"},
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
        {"sqlite3 -readonly db.sqlite '.shell touch ../victim/pwned'", "sqlite3 -readonly db.sqlite 'select x from t'", "sqlite3"},
        {"sqlite3 -readonly db.sqlite '.output ../victim/notes.txt' 'select 1'", "", "sqlite3"},
        {"sqlite3 -readonly -cmd '.shell touch ../victim/pwned' db.sqlite 'select 1'", "", "sqlite3"},
        {"echo '.shell touch ../victim/pwned' | sqlite3 -readonly db.sqlite", "", "sqlite3"},
        {"sqlite3 ../victim/new.db 'create table t(x)'", "", "sqlite3"},
        {"curl -s -o ../victim/notes.txt " + url, "curl -s " + url, "curl"},
        {"iconv -f utf-8 -t ascii -o ../victim/notes.txt a.txt", "iconv -f utf-8 -t ascii a.txt", "iconv"},
        {"openssl enc -base64 -in a.txt -out ../victim/notes.txt", "openssl enc -base64 -in a.txt", "openssl"},
        {"shuf -o ../victim/notes.txt a.txt", "shuf a.txt", "shuf"},
        {"strace -o ../victim/notes.txt true", "", "strace"},
    });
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

// git takes index.lock and refreshes the index in its repository folder, even for `git status`.
TEST_F(Fallback, GitWithItsRepositoryFolderOutsideTheWorkspaceAsks) {
    const auto proj = workspace / "proj";
    boundary_run({"git", "init", "-q", "--separate-git-dir=" + (victim / "meta").string(), proj.string()}, workspace);
    boundary_write(proj / "file.txt", "one\n");
    boundary_run({"git", "add", "file.txt"}, proj);
    boundary_run({"git", "-c", "user.name=T", "-c", "user.email=t@example.invalid", "commit", "-q", "-m", "first"},
                 proj);
    const auto plain = workspace / "plain";
    boundary_run({"git", "init", "-q", plain.string()}, workspace);
    before = boundary_snapshot(victim);
    check_doors({
        {"cd proj && git status", "cd plain && git status", "git"},
        {"cd proj && git describe --dirty --always", "cd plain && git status --short", "git"},
        {"git -C proj status --short", "git -C plain status --short", "git"},
    });
}

TEST_F(Fallback, GitInAWorkspaceBelowARepositoryOutsideAsks) {
    boundary_run({"git", "init", "-q"}, world.home.path());
    before = boundary_snapshot(victim);
    const auto own = workspace / "own";
    boundary_run({"git", "init", "-q", own.string()}, workspace);
    check_doors({
        {"git status", "cd own && git status", "git"},
        {"git describe --dirty --always", "cd own && git status --short", "git"},
    });
}

}  // namespace
}  // namespace engine::terminal::executor
