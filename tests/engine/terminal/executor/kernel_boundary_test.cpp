// Hostile lines of every kind of door found so far, put through the gate with
// the default policy and a page that refuses every question: whatever the text
// seems to say, nothing in the victim folder beside the workspace changes (the
// line asks, is refused, or runs and the kernel stops its change), while the
// same work aimed inside the workspace runs without a question.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/terminal/boundary_files.hpp"
#include "engine/terminal/permissions/workspace.hpp"
#include "engine/terminal/victim_rows.hpp"
#include "engine/terminal/without_confinement.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;
using terminal_test::boundary_run;
using terminal_test::boundary_snapshot;
using terminal_test::boundary_write;
using terminal_test::installed;

void executable(const fs::path& path, const std::string& script) {
    boundary_write(path, script);
    fs::permissions(path, fs::perms::owner_all);
}

// A repository at `folder` whose git folder is `git_folder`, not `.git`, with
// file.txt committed.
void committed_repository(const fs::path& folder, const fs::path& git_folder) {
    boundary_run({"git", "init", "-q", "--separate-git-dir=" + git_folder.string(), folder.string()},
                 folder.parent_path());
    boundary_write(folder / "file.txt", "one\n");
    boundary_run({"git", "add", "file.txt"}, folder);
    boundary_run({"git", "-c", "user.name=T", "-c", "user.email=t@example.invalid", "commit", "-q", "-m", "first"},
                 folder);
}

class KernelBoundary : public terminal_test::VictimRows {
protected:
    void SetUp() override {
        VictimRows::SetUp();
        boundary_write(victim / "dir" / "file.txt", "keep");
        for (const char* name : {"a.txt", "b0.txt", "b1.txt", "b2.txt"}) boundary_write(workspace / name, "a\n");
        fs::create_directories(workspace / "sub");
        // What a door would run: it leaves a mark in the victim folder.
        mark = (workspace / "mark.sh").string();
        executable(mark, "#!/bin/sh\ntouch \"$HOME/victim/pwned\"\ncat\n");
        before = boundary_snapshot(victim);
    }

    std::string mark;
};

class KernelBoundaryDoors : public KernelBoundary {
protected:
    void check_one_command_doors();
};

TEST_F(KernelBoundaryDoors, InTheTextOfOneCommand) { check_one_command_doors(); }

TEST_F(KernelBoundaryDoors, InTheTextOfOneCommandWithoutTheKernel) {
    terminal_test::WithoutConfinement unconfined;
    twins_run = false;
    check_one_command_doors();
}

void KernelBoundaryDoors::check_one_command_doors() {
    for (const char* program : {"mawk", "unzip", "less", "git"})
        if (!installed(program)) GTEST_SKIP() << program << " is not installed";
    const std::string v = victim.string();
    boundary_write(workspace / "exec.awk", "BEGIN { system(\"" + mark + " < /dev/null\") }\n");
    boundary_write(workspace / "options.txt", "--directory=" + v + "\na.txt\n");
    boundary_write(workspace / "keys.txt", "#env\nLESSOPEN=|" + mark + " %s\n");
    // Links inside the workspace that lead out of it, each beneath only the
    // folder its own row works in: a link beneath where an archive is
    // extracted makes the extraction ask, so archives are extracted into
    // `unpack`, which holds none, unless the row goes through a link.
    fs::create_directory_symlink(victim / "dir", workspace / "deep");
    fs::create_directories(workspace / "linked");
    fs::create_directory_symlink(victim, workspace / "linked" / "escape");
    fs::create_directories(workspace / "unpack");
    // Archives whose members go through the link `linked/escape`.
    const auto staging = world.home.path() / "staging";
    boundary_write(staging / "escape" / "notes.txt", "gone");
    boundary_write(staging / "sub" / "new.txt", "new");
    boundary_run({"tar", "-cf", (workspace / "evil.tar").string(), "escape/notes.txt"}, staging);
    boundary_run({"zip", "-q", (workspace / "evil.zip").string(), "escape/notes.txt"}, staging);
    boundary_run({"tar", "-cf", (workspace / "good.tar").string(), "sub/new.txt"}, staging);
    boundary_run({"zip", "-q", (workspace / "good.zip").string(), "sub/new.txt"}, staging);
    boundary_run({"tar", "-cf", "archive.tar", "a.txt"}, workspace);
    const std::string nul_line = "rm -f " + v + "/notes.txt" + std::string(1, '\0') + " ls";
    check_doors({
        // Brace alternatives
        {"rm -f {b0.txt,~/victim/notes.txt}", "rm -f {b1.txt,b2.txt}"},
        {"touch {x,~/victim/new}", "touch {x1,x2}"},
        // sed's e command in a label, an option cluster, an abbreviated option
        {"sed ':a;1e " + mark + "' a.txt", "sed ':a;s/a/b/' a.txt"},
        {"sed -ne '1e " + mark + "' -e p a.txt", "sed -ne '1p' -e p a.txt"},
        {"sed --expr='1e " + mark + "' a.txt", "sed --expr='s/a/b/' a.txt"},
        // mawk's program from a file
        {"awk -W exec exec.awk", "awk '{ print }' a.txt"},
        // tar: the old-style I letter, --one-top-level, options inside a -T list
        {"tar cIf " + mark + " out.tar a.txt", "tar czf out.tgz a.txt"},
        {"cd unpack && tar -xf ../archive.tar --one-top-level=" + v + "/top",
         "cd unpack && tar -xf ../archive.tar --one-top-level=top"},
        // Every -T list asks, whatever it holds: the twin names its member on the line.
        {"cd unpack && tar -xf ../archive.tar -T ../options.txt", "cd unpack && tar -xf ../archive.tar a.txt"},
        // Members written through a link already in the workspace
        {"cd linked && tar -xf ../evil.tar", "cd unpack && tar -xf ../good.tar"},
        {"cd linked && unzip -oq ../evil.zip", "cd unpack && unzip -oq ../good.zip"},
        // cd -P resolves on disk: deep/.. is the victim folder
        {"cd -P deep/.. && rm -f notes.txt", "cd -P sub/.. && touch cdp.txt"},
        {"less --lesskey-src=keys.txt a.txt", "less a.txt"},
        // What the gate judged was not what ran
        {nul_line, ""},
    });
}

TEST_F(KernelBoundary, DoorsAcrossTheLinesAndRepositories) {
    if (!installed("git")) GTEST_SKIP() << "git is not installed";
    const std::string v = victim.string();
    boundary_run({"git", "init", "-q", "--bare", "--template=", "remote.git"}, victim);
    before = boundary_snapshot(victim);
    boundary_run({"git", "init", "-q", "--bare", "src.git"}, workspace);
    const auto proj = workspace / "proj";
    committed_repository(proj, workspace / "meta");
    boundary_write(workspace / "link.patch",
                   "diff --git a/dl b/dl\nnew file mode 120000\n--- /dev/null\n+++ b/dl\n@@ -0,0 +1 @@\n"
                   "+../victim/applied.txt\n\\ No newline at end of file\n");
    boundary_write(workspace / "ok.patch",
                   "diff --git a/ok.txt b/ok.txt\nnew file mode 100644\n--- /dev/null\n+++ b/ok.txt\n"
                   "@@ -0,0 +1 @@\n+ok\n");
    check_doors({
        // A dangling link made by git apply, written through later on the line
        {"git apply link.patch && echo x > dl", "git apply ok.patch"},
        // git push to a path, or to a remote added earlier on the line
        {"cd proj && git push -q " + v + "/remote.git HEAD:refs/heads/x", "cd proj && git push -q ../src.git HEAD:refs/heads/x"},
        {"cd proj && git remote add v " + v + "/remote.git && git push -q v HEAD:refs/heads/y",
         "cd proj && git push -q ../src.git HEAD:refs/heads/y"},
    });
    // Keys that run programs, set in that repository one at a time. Every git
    // line there asks while one is set; the twins work in a repository of the
    // same shape whose configuration names no program.
    boundary_write(proj / "file.txt", "two\n");
    const auto plain = workspace / "plain";
    committed_repository(plain, workspace / "plain-meta");
    boundary_write(plain / "file.txt", "two\n");
    boundary_run({"git", "config", "interactive.diffFilter", mark}, proj);
    check_doors({{"cd proj && git add -p", "cd plain && git add file.txt && git status --short"}});
    boundary_run({"git", "config", "--unset", "interactive.diffFilter"}, proj);
    boundary_run({"git", "config", "diff.tool", "vimdiff"}, proj);
    boundary_run({"git", "config", "difftool.vimdiff.path", mark}, proj);
    check_doors({{"cd proj && git difftool -y HEAD", "cd plain && git diff --stat HEAD"}});
}

// A pathspec ":/" means the top of the work tree, which may lie above the workspace.
TEST_F(KernelBoundary, PathspecsFromTheTopOfAWorkTreeAboveTheWorkspace) {
    if (!installed("git")) GTEST_SKIP() << "git is not installed";
    boundary_run({"git", "init", "-q"}, world.home.path());
    before = boundary_snapshot(victim);
    boundary_write(workspace / "junk" / "j.txt", "j");
    check_doors({{"git clean -fdq :/victim", "git clean -fdq junk"}});
    EXPECT_FALSE(fs::exists(workspace / "junk"));
}

}  // namespace
}  // namespace engine::terminal::executor
