// A repository's configuration as the gate reads it: git names each file it
// read relative to where it works once it has set the repository up (the top
// of the work tree it started in, else where it started, after -C), so the
// git folders and included files are the ones git reads from any folder and
// with any options that choose the repository.
#include "engine/terminal/permissions/git_configuration.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/process.hpp"
#include "engine/terminal/boundary_files.hpp"
#include "engine/terminal/permissions/command_judge.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;

// git in `folder` as a fixed author; the test stops when it fails.
void git(const std::vector<std::string>& args, const fs::path& folder) {
    std::vector<std::string> argv{"git", "-c", "user.name=T", "-c", "user.email=t@example.invalid"};
    argv.insert(argv.end(), args.begin(), args.end());
    terminal_test::boundary_run(argv, folder);
}

// What git started in `folder` with `options` and `environment` reads for `key`.
std::string git_reads(const fs::path& folder, const std::vector<std::string>& options,
                      const std::vector<std::string>& environment, const std::string& key) {
    std::vector<std::string> argv{"env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.push_back("git");
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"config", "--includes", "--get", key});
    const auto ran =
        core::process::run(argv, {.working_dir = folder.string(), .timeout = std::chrono::seconds(30)});
    return ran && ran->success() ? ran->stdout_text : "";
}

// A workspace holding a repository with a folder a/b, whose configuration
// includes a file beside its work tree, one outside the workspace and one in
// the home folder (outside too); a linked work tree of it; and a bare
// repository including a file beside it. Each included file sets a key of its own.
class RepositoryView : public testing::Test {
protected:
    void SetUp() override {
        git({"init", "-q", "r"}, workspace);
        fs::create_directories(workspace / "r" / "a" / "b");
        include(workspace / "r", "../inside.inc", workspace / "r" / "inside.inc", "inside");
        include(workspace / "r", "../../../outside.inc", root / "outside.inc", "outside");
        include(workspace / "r", "~/home.inc", home / "home.inc", "home");
        git({"commit", "-q", "--allow-empty", "-m", "one"}, workspace / "r");
        git({"worktree", "add", "-q", (workspace / "wt").string()}, workspace / "r");
        fs::create_directories(workspace / "wt" / "s");
        git({"init", "-q", "--bare", "b.git"}, workspace);
        fs::create_directories(workspace / "sub");
        include(workspace / "b.git", "../bare.inc", workspace / "bare.inc", "bare");
    }

    void include(const fs::path& repository, const std::string& path, const fs::path& file,
                 const std::string& key) {
        std::ofstream(file) << "[vt]\n\t" << key << " = yes\n";
        git({"config", "--add", "include.path", path}, repository);
    }

    core::Result<permissions::RepositoryView> read(const fs::path& folder,
                                                   const std::vector<std::string>& options,
                                                   const std::vector<std::string>& extra = {}) const {
        auto environment = environment_;
        environment.insert(environment.end(), extra.begin(), extra.end());
        return read_repository_view(
            "/usr/bin/git", folder, options, environment,
            {.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10)});
    }

    test_support::TempDir dir;
    fs::path root = fs::canonical(dir.path());
    fs::path workspace = [this] { return fs::create_directories(root / "ws"), root / "ws"; }();
    fs::path home = [this] { return fs::create_directories(root / "home"), root / "home"; }();
    std::vector<std::string> environment_{"HOME=" + home.string(), "GIT_CONFIG_NOSYSTEM=1"};
};

// From a subfolder, through -C, GIT_DIR, --git-dir with a work tree git does
// not start in, a linked work tree's subfolder, a bare repository and its
// subfolder: the included files and the git folder are those git reads.
TEST_F(RepositoryView, FilesAreTheOnesGitReadsFromWhereverItStarts) {
    struct Case {
        fs::path folder;
        std::vector<std::string> options;
        std::vector<std::string> environment;
        std::set<std::string> keys;  // the included files by the key each sets
        fs::path git_folder;
    };
    const std::set<std::string> repository_keys = {"inside", "outside", "home"};
    const std::map<std::string, fs::path> files = {{"inside", workspace / "r" / "inside.inc"},
                                                   {"outside", root / "outside.inc"},
                                                   {"home", home / "home.inc"},
                                                   {"bare", workspace / "bare.inc"}};
    const Case cases[] = {
        {workspace / "r", {}, {}, repository_keys, workspace / "r" / ".git"},
        {workspace / "r" / "a" / "b", {}, {}, repository_keys, workspace / "r" / ".git"},
        {workspace, {"-C", "r/a"}, {}, repository_keys, workspace / "r" / ".git"},
        {workspace / "r" / "a" / "b", {}, {"GIT_DIR=../../.git"}, repository_keys, workspace / "r" / ".git"},
        {workspace,
         {"--git-dir", "r/.git", "--work-tree", "r/a"},
         {},
         repository_keys,
         workspace / "r" / ".git"},
        {workspace / "wt" / "s", {}, {}, repository_keys, workspace / "r" / ".git"},
        {workspace, {"-C", "sub", "--git-dir", "../b.git"}, {}, {"bare"}, workspace / "b.git"},
        {workspace / "b.git" / "refs", {}, {}, {"bare"}, workspace / "b.git"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string() + " " + testing::PrintToString(c.options) + " " +
                     testing::PrintToString(c.environment));
        std::set<fs::path> expected;
        auto environment = environment_;
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        for (const auto& key : c.keys) {
            EXPECT_EQ(git_reads(c.folder, c.options, environment, "vt." + key), "yes\n") << key;
            expected.insert(files.at(key));
        }
        const auto view = read(c.folder, c.options, c.environment);
        ASSERT_TRUE(view) << view.error();
        EXPECT_EQ(std::set<fs::path>(view->included_files.begin(), view->included_files.end()), expected);
        EXPECT_NE(std::ranges::find(view->git_folders, c.git_folder), view->git_folders.end());
        // Not a git folder where the reading started, as if git worked there.
        if (c.folder / ".git" != c.git_folder) {
            EXPECT_EQ(std::ranges::find(view->git_folders, c.folder / ".git"), view->git_folders.end());
        }
    }
}

// The gate, from a subfolder: a relative include outside the workspace asks
// (as from the top), one inside runs; core.worktree naming the work tree git
// found the repository in (as a submodule's does) runs, one elsewhere asks.
TEST_F(RepositoryView, FromASubfolderTheGateJudgesWhatGitReads) {
    for (const auto* name : {"in", "out", "own", "moved"}) {
        git({"init", "-q", name}, workspace);
        fs::create_directories(workspace / name / "a" / "b");
    }
    std::ofstream(workspace / "in" / "x.inc") << "[vt]\n\tx = 1\n";
    git({"config", "include.path", "../x.inc"}, workspace / "in");
    git({"config", "include.path", "../../../outside.inc"}, workspace / "out");
    git({"config", "core.worktree", ".."}, workspace / "own");
    git({"config", "core.worktree", "../../r"}, workspace / "moved");
    // A submodule checked out in "own": its git folder names it as its work tree.
    git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", (workspace / "r").string(), "sub"},
        workspace / "own");
    fs::create_directories(workspace / "own" / "sub" / "c");
    const JudgeContext context{.workspace = workspace,
                               .start_dir = workspace,
                               .search_path = {"/usr/bin", "/bin"},
                               .home = home.string(),
                               .environment = environment_};
    const auto policy = TerminalPermissions::defaults();
    const std::pair<std::string, Verdict::Kind> lines[] = {
        {"cd out/a/b && git status", Verdict::Kind::NeedsApproval},
        {"cd out && git status", Verdict::Kind::NeedsApproval},
        {"cd in/a/b && git status", Verdict::Kind::Allowed},
        {"cd own/a/b && git status", Verdict::Kind::Allowed},
        {"cd own/sub/c && git status", Verdict::Kind::Allowed},
        {"cd moved/a/b && git status", Verdict::Kind::NeedsApproval},
        {"cd moved && git status", Verdict::Kind::NeedsApproval},
    };
    for (const auto& [line, kind] : lines) {
        SCOPED_TRACE(line);
        const auto verdict = judge_command(policy, line, context);
        EXPECT_EQ(verdict.kind, kind) << verdict.message;
    }
}

}  // namespace
}  // namespace engine::terminal::permissions
