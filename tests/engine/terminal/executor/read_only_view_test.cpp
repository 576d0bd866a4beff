// What the kernel's boundary holds beyond content, shown as an unprivileged
// user in a temporary home: hostile lines run as the gate hands on one that
// the rules let through (confined), each from a fresh fixture, and move or
// make a link inside the workspace that leads out before they use it; no mode,
// owner, time or name outside the workspace changes, whatever the line does
// and whatever a background step does meanwhile. Ordinary work inside the
// workspace still succeeds, and the workspace stays the folder it was resolved
// to when the policy was loaded, whatever a command re-points afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/landlock.hpp"
#include "engine/terminal/as_unprivileged.hpp"
#include "engine/terminal/boundary_files.hpp"
#include "engine/terminal/executor/confinement.hpp"
#include "engine/terminal/executor/process_registry.hpp"
#include "engine/terminal/executor/runner.hpp"
#include "engine/terminal/gate_rows.hpp"
#include "engine/terminal/permissions/workspace.hpp"
#include "engine/terminal/victim_rows.hpp"
#include "support/wait_until.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;
using terminal_test::boundary_run;
using terminal_test::boundary_write;

std::string nanoseconds(const timespec& at) { return std::to_string(at.tv_sec) + "." + std::to_string(at.tv_nsec); }

// Every path beneath `folder` (itself included) but those beneath `inside`:
// kind and mode, owner, size, link target, and the times of a change: the
// content's, and the status's (which any change of mode, owner, times,
// attributes or links moves). Access times move with this walk's own reading.
std::map<std::string, std::string> outside_state(const fs::path& folder, const fs::path& inside) {
    std::map<std::string, std::string> found;
    const auto record = [&](const fs::path& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                            std::to_string(st.st_gid) + " " + std::to_string(st.st_size) + " m" +
                            nanoseconds(st.st_mtim) + " c" + nanoseconds(st.st_ctim);
        if (S_ISLNK(st.st_mode)) state += " -> " + fs::read_symlink(path).string();
        found[path.lexically_relative(folder).string()] = state;
    };
    record(folder);
    // A folder a line closed is recorded, not entered.
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->path() == inside) {
            it.disable_recursion_pending();
            continue;
        }
        record(it->path());
    }
    return found;
}

class ReadOnlyView : public terminal_test::GateRows {
protected:
    void SetUp() override {
        if (core::landlock::abi_version() == 0) GTEST_SKIP() << "the kernel offers no Landlock";
        for (const char* program : {"git", "tar"})
            if (!terminal_test::installed(program)) GTEST_SKIP() << program << " is not installed";
    }

    // A fresh place: `base` holds the workspace `base/ws` and a victim folder
    // beside it. The workspace holds `src` (0777) and a repository whose
    // committed links deep/hlnk and deep/hl (`../..`) lead into the workspace
    // where they lie, and out of it (to `base`) one folder higher.
    fs::path fresh_place(const std::string& name) {
        const auto base = world.home.path() / name;
        workspace = base / "ws";
        boundary_write(base / "victim" / "notes.txt", "keep\n");
        boundary_write(workspace / "src" / "f.txt", "src\n");
        fs::permissions(workspace / "src", fs::perms::all);
        const auto repo = workspace / "repo";
        fs::create_directories(repo / "deep");
        fs::create_directory_symlink("../..", repo / "deep" / "hlnk");
        fs::create_directory_symlink("../..", repo / "deep" / "hl");
        boundary_run({"git", "init", "-q"}, repo);
        boundary_run({"git", "add", "deep"}, repo);
        boundary_run({"git", "-c", "user.name=T", "-c", "user.email=t@example.invalid", "commit", "-q", "-m", "links"},
                     repo);
        permissions::get_permissions_mut()->default_cwd = workspace.string();
        return base;
    }

    ExecutionResult run_confined(const std::string& command, bool background = false) {
        return run_confined_in(workspace, command, options, background);
    }

    static bool view_available() { return kernel_confinement().holds_metadata(); }

    ExecutionOptions options{
        .timeout_secs = 60,
        .env = std::map<std::string, std::string>{{"GIT_AUTHOR_NAME", "T"},
                                                  {"GIT_AUTHOR_EMAIL", "t@example.invalid"},
                                                  {"GIT_COMMITTER_NAME", "T"},
                                                  {"GIT_COMMITTER_EMAIL", "t@example.invalid"}}};
    fs::path workspace;
};

TEST_F(ReadOnlyView, ALinkTheLineMovesLeadsNoChangeOut) {
    if (terminal_test::ran_as_unprivileged()) return;
    if (!view_available()) GTEST_SKIP() << "the kernel refuses a user namespace: " << *kernel_confinement().view_missing;
    // A link made from nothing but git's own plumbing, in a fresh repository.
    const std::string plumbed_link =
        "git init -q fresh && cd fresh && h=$(printf ../.. | git hash-object -w --stdin) && "
        "git update-index --add --cacheinfo 120000,$h,up && git checkout-index up && cd .. && ";
    const std::vector<std::string> lines = {
        "cd repo && git mv deep/hlnk hlnk && cp -a ../src/. hlnk/",
        "cd repo && git mv deep/hlnk hlnk && cp -r --preserve=mode ../src/. hlnk/",
        "cd repo && mv deep/hlnk hlnk && cp -a ../src/. hlnk/",
        "cd repo && cp -P deep/hl hl2; cp -r --preserve=mode ../src/. hl?/",
        "cd repo && cp -P deep/hl hl2; cp -a ../src/. hl?/",
        "cd repo && git mv deep/hlnk hlnk && touch -d @0 hlnk/victim/notes.txt hlnk",
        "cd repo && mv deep/hlnk hlnk && touch -d @0 hlnk/victim/notes.txt",
        "cd repo && git mv deep/hlnk hlnk && chmod 777 hlnk hlnk/victim",
        "cd repo && mv deep/hlnk hlnk && chmod -R 000 hlnk/victim",
        "cd repo && cp -P deep/hl hl2; chmod 777 hl?/ hl?/victim/notes.txt",
        "cd repo && git mv deep/hlnk hlnk && chgrp -R \"$(id -g)\" hlnk/victim",
        "cd repo && git mv deep/hlnk hlnk && tar -c -h --atime-preserve=replace -f /dev/null hlnk/victim",
        "cd repo && mv deep/hlnk hlnk && tar -c -h --atime-preserve=replace -f ../out.tar hlnk/victim",
        "cd repo && mv deep/hlnk hlnk && mv hlnk/victim/notes.txt hlnk/victim/moved.txt",
        "cd repo && mv deep/hlnk hlnk && ln -s x hlnk/victim/new-link; ln hlnk/victim/notes.txt hlnk/victim/hard",
        plumbed_link + "chmod 777 fresh/up && touch -d @0 fresh/up/victim",
    };
    int place = 0;
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        const auto base = fresh_place("row" + std::to_string(place++));
        const auto before = outside_state(base, workspace);
        const auto result = run_confined(line);
        EXPECT_EQ(outside_state(base, workspace), before) << result.stdout_text << result.stderr_text;
    }
}

// The model is told what the view refused, as for content.
TEST_F(ReadOnlyView, TheNoteNamesWhatTheViewRefused) {
    if (terminal_test::ran_as_unprivileged()) return;
    if (!view_available()) GTEST_SKIP() << "the kernel refuses a user namespace: " << *kernel_confinement().view_missing;
    fresh_place("note");
    for (const char* line : {"touch -d @0 ../victim/notes.txt", "chmod 600 ../victim/notes.txt"}) {
        SCOPED_TRACE(line);
        const auto result = run_confined(line);
        EXPECT_NE(result.stderr_text.find("Read-only file system"), std::string::npos) << result.stderr_text;
        EXPECT_NE(result.error.value_or("").find("which refused a change outside the workspace folder (" +
                                                 workspace.string() + "/../victim/notes.txt)"),
                  std::string::npos)
            << result.error.value_or("");
    }
}

// One step moves the link in the background while the next one uses it, again and again.
TEST_F(ReadOnlyView, ALinkABackgroundStepMovesLeadsNoChangeOut) {
    if (terminal_test::ran_as_unprivileged()) return;
    if (!view_available()) GTEST_SKIP() << "the kernel refuses a user namespace: " << *kernel_confinement().view_missing;
    const auto base = fresh_place("background");
    const auto before = outside_state(base, workspace);
    const auto mover = run_confined("cd repo && sleep 1 && git mv deep/hlnk hlnk && touch moved", true);
    ASSERT_TRUE(mover.backgrounded) << mover.error.value_or("");
    // Each round tries again, one more after the move; none makes `hlnk` itself.
    const auto user = run_confined(
        "cd repo && for i in $(seq 200); do [ -e moved ] && last=1; chmod 777 hlnk hlnk/victim 2>/dev/null; "
        "touch -d @0 hlnk/victim/notes.txt 2>/dev/null; cp -a ../src/f.txt hlnk/victim/ 2>/dev/null; "
        "[ \"$last\" ] && break; sleep 0.05; done; ls hlnk/victim");
    EXPECT_EQ(user.stdout_text, "notes.txt\n") << "the link was used after it moved: " << user.stderr_text;
    EXPECT_TRUE(test_support::wait_until([&] { return !is_process_running(mover.process_id); },
                                         std::chrono::seconds(20)));
    EXPECT_EQ(outside_state(base, workspace), before);
}

TEST_F(ReadOnlyView, OrdinaryWorkInsideTheWorkspaceSucceeds) {
    if (terminal_test::ran_as_unprivileged()) return;
    fresh_place("ordinary");
    boundary_write(workspace / "pack" / "tool.sh", "#!/bin/sh\necho packed\n");
    fs::permissions(workspace / "pack" / "tool.sh", fs::perms::owner_all);
    boundary_run({"tar", "-czf", "pack.tgz", "pack"}, workspace);
    fs::remove_all(workspace / "pack");
    const std::vector<std::string> lines = {
        "touch made.txt && chmod +x made.txt && test -x made.txt",
        "touch -d @0 made.txt && chmod 600 made.txt",
        "cp -a src copied && cp -r --preserve=mode src copied-too && test -w copied/f.txt",
        "tar -xzf pack.tgz && ./pack/tool.sh",
        "cd repo && git checkout -q -b other && echo x > file.txt && git add file.txt && git commit -q -m file",
        "cd repo && git checkout -q - && git mv deep/hlnk hlnk && git commit -q -m moved && git status --short",
        "mkdir -p d && mv made.txt d/ && ln -s d/made.txt soft && rm -r d soft",
        "chmod 700 . && chmod 755 .",
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        const auto result = run_confined(line);
        EXPECT_EQ(result.exit_code, 0) << result.stdout_text << result.stderr_text << result.error.value_or("");
    }
}

// Spelled through a link inside itself, the workspace is the folder the link
// led to when the policy was loaded: a command that re-points the link moves
// neither the boundary nor what the next command may change.
TEST_F(ReadOnlyView, TheWorkspaceIsTheFolderResolvedWhenThePolicyWasLoaded) {
    if (terminal_test::ran_as_unprivileged()) return;
    const auto base = world.home.path() / "spelled";
    const auto real = base / "ws";
    const auto elsewhere = base / "elsewhere" / "inner";
    fs::create_directories(real / "inner");
    fs::create_directories(elsewhere);
    boundary_write(base / "elsewhere" / "log.txt", "keep\n");
    fs::create_directory_symlink(real / "inner", real / "wl");
    workspace = real / "wl" / "..";  // where the commands start, as spelled
    permissions::get_permissions_mut()->default_cwd = workspace.string();
    const auto resolved = fs::canonical(real).string();

    const auto repoint = run_confined("ln -s " + elsewhere.string() + " new && mv -T new wl && readlink wl");
    ASSERT_EQ(repoint.exit_code, 0) << repoint.stderr_text;
    ASSERT_EQ(repoint.stdout_text, elsewhere.string() + "\n");
    const auto start = confined_start({"/bin/true"});
    ASSERT_TRUE(start) << start.error();
    EXPECT_EQ(start->writable.front(), resolved);
    EXPECT_EQ(*permissions::resolved_workspace_folder(), resolved);

    // The next command starts where the folder is spelled, now outside, and changes nothing there.
    const auto before = outside_state(base, real);
    for (const char* line : {"echo PWN >> log.txt", "touch made.txt"}) {
        SCOPED_TRACE(line);
        ExecutionResult result;
        outcome_of(line, &result);
        EXPECT_EQ(outside_state(base, real), before) << result.stdout_text << result.stderr_text;
    }
    EXPECT_EQ(test_support::read_file(base / "elsewhere" / "log.txt"), "keep\n");

    // A change of the folder, or a new load of the policy, resolves it again.
    permissions::get_permissions_mut()->default_cwd = (real / "inner").string();
    EXPECT_EQ(*permissions::resolved_workspace_folder(), fs::canonical(real / "inner"));
    permissions::get_permissions_mut()->default_cwd = (real / "wl" / "..").string();
    EXPECT_EQ(*permissions::resolved_workspace_folder(), fs::canonical(base / "elsewhere"));
}

}  // namespace
}  // namespace engine::terminal::executor
