// The configuration files git would open, named without starting git: a FIFO
// (or anything else that is not a regular file) in any of them is found
// before git starts, wherever git finds it: the repository's own (from a
// subfolder, through a linked work tree's "gitdir:" file and "commondir", a
// bare repository, -C, --git-dir, --bare, GIT_DIR), the user's and the
// system's as the environment chooses them; one git would not open is not.
#include "engine/terminal/permissions/git_configuration_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/process.hpp"
#include "core/replace_all.hpp"
#include "engine/terminal/boundary_files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;

// Whether `git <options> config --list` started in `folder` is still waiting
// after a moment (on a FIFO) rather than done.
bool git_waits(const fs::path& folder, const std::vector<std::string>& options,
               const std::vector<std::string>& environment) {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"config", "--list"});
    core::process::Options run{.working_dir = folder.string(), .timeout = std::chrono::milliseconds(300)};
    for (const auto& entry : environment) run.extra_env[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
    const auto ran = core::process::run(argv, run);
    return ran && ran->timed_out;
}

TEST(GitConfigurationFiles, AFileGitWouldOpenThatIsNotARegularFileIsFoundFirst) {
    struct Case {
        std::string name;
        std::string fifo;   // made where a file may stand, relative to the root
        std::string start;  // where git starts
        std::vector<std::string> options = {};
        std::vector<std::string> environment = {};  // beside HOME; "{root}" is the root
        bool found = true;
    };
    const Case cases[] = {
        {"the repository's", "r/.git/config", "r"},
        {"from a subfolder", "r/.git/config", "r/sub/deeper"},
        {"after -C", "r/.git/config", ".", {"-C", "r", "-C", "sub"}},
        {"a linked work tree's common folder", "r/.git/config", "linked/sub"},
        {"a linked work tree's own", "r/.git/worktrees/linked/config.worktree", "linked"},
        {"a bare repository's", "bare/config", "bare/refs"},
        {"--git-dir", "bare/config", "notes", {"--git-dir", "../bare"}},
        {"--git-dir=", "bare/config", "notes", {"--git-dir=../bare"}},
        {"--bare", "r/.git/config", "r/.git", {"--bare"}},
        {"GIT_DIR", "bare/config", "notes", {}, {"GIT_DIR={root}/bare"}},
        {"the user's", "home/.gitconfig", "notes"},
        {"the user's XDG one", "home/.config/git/config", "notes"},
        {"XDG_CONFIG_HOME", "xdg/git/config", "notes", {}, {"XDG_CONFIG_HOME={root}/xdg"}},
        {"GIT_CONFIG_GLOBAL", "global", "notes", {}, {"GIT_CONFIG_GLOBAL={root}/global"}},
        {"GIT_CONFIG_SYSTEM", "system", "notes", {}, {"GIT_CONFIG_SYSTEM={root}/system"}},
        {"GIT_CONFIG", "named", "r", {}, {"GIT_CONFIG={root}/named"}},
        {"a link to a FIFO", "elsewhere", "linked_config"},
        // What git would not open
        {"no system configuration", "system", "notes", {}, {"GIT_CONFIG_SYSTEM={root}/system", "GIT_CONFIG_NOSYSTEM=1"},
         false},
        {"GIT_CONFIG_GLOBAL instead", "home/.gitconfig", "notes", {}, {"GIT_CONFIG_GLOBAL=/dev/null"}, false},
        {"XDG_CONFIG_HOME instead", "home/.config/git/config", "notes", {}, {"XDG_CONFIG_HOME={root}/xdg"}, false},
        {"another git folder named", "r/.git/config", "r", {"--git-dir", "../bare"}, {}, false},
        {"outside a repository", "notes/config", "notes", {}, {}, false},
        {"a folder without a HEAD", "headless/.git/config", "headless", {}, {}, false},
    };
    // git inherits this process's environment: what the cases name is all it finds there.
    const test_support::ScopedEnv case_environment_alone{{"XDG_CONFIG_HOME", std::nullopt}};
    test_support::TempDir dir;
    const auto root = fs::canonical(dir.path());
    terminal_test::boundary_run({"git", "init", "-q", (root / "r").string()}, root);
    terminal_test::boundary_run({"git", "init", "-q", "--bare", (root / "bare").string()}, root);
    for (const auto* made : {"r/sub/deeper", "notes", "home/.config/git", "xdg/git", "linked/sub",
                             "r/.git/worktrees/linked", "linked_config/.git/objects", "linked_config/.git/refs",
                             "headless/.git/objects", "headless/.git/refs"})
        fs::create_directories(root / made);
    // A linked work tree as git lays it out.
    std::ofstream(root / "linked" / ".git") << "gitdir: " << (root / "r/.git/worktrees/linked").string() << "\n";
    std::ofstream(root / "r/.git/worktrees/linked/commondir") << "../..\n";
    std::ofstream(root / "r/.git/worktrees/linked/HEAD") << "ref: refs/heads/linked\n";
    std::ofstream(root / "r/.git/worktrees/linked/gitdir") << (root / "linked/.git").string() << "\n";
    // Where git reads a work tree's own config.worktree.
    std::ofstream(root / "r/.git/config", std::ios::app) << "[extensions]\n\tworktreeConfig = true\n";
    std::ofstream(root / "linked_config/.git/HEAD") << "ref: refs/heads/main\n";
    fs::create_symlink(root / "elsewhere", root / "linked_config/.git/config");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The FIFO stands in for the file there, which is put back afterwards.
        const auto fifo = root / c.fifo;
        const auto kept = fs::path(fifo.string() + ".kept");
        if (fs::exists(fifo)) fs::rename(fifo, kept);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::vector<std::string> environment{"HOME=" + (root / "home").string()};
        for (const auto& entry : c.environment) environment.push_back(core::replace_all(entry, "{root}", root.string()));

        const auto start = root / c.start;
        const auto found = unreadable_configuration(start, repository_place(start, c.options, environment), environment);
        if (c.found) {
            ASSERT_TRUE(found);
            const auto named = c.name == "a link to a FIFO" ? root / "linked_config/.git/config" : root / c.fifo;
            EXPECT_EQ(*found, named.string() + " is not a regular file");
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
        // git itself waits on the FIFO exactly where it was found.
        EXPECT_EQ(git_waits(root / c.start, c.options, environment), c.found);
        fs::remove(fifo);
        if (fs::exists(kept)) fs::rename(kept, fifo);
    }
}

}  // namespace
}  // namespace engine::terminal::permissions
