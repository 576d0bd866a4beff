// WriteFile: paths relative to the workspace folder, writes outside it asked for
// first, and no link on the way followed.
#include "engine/automation_agent_engine/file_actions.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/terminal/approval_responder.hpp"
#include "engine/terminal/permissions/permissions_store.hpp"
#include "engine/terminal/terminal_world.hpp"

namespace engine::automation_agent_engine {
namespace {

namespace fs = std::filesystem;
using terminal_test::ApprovalResponder;
using terminal_test::TerminalWorld;

// TerminalWorld supplies the run, the workspace and a home folder. ApprovalResponder answers and
// records approval requests, and outside is a temporary folder outside the workspace.
class WriteFile : public testing::Test {
protected:
    // The workspace must exist before each write, since relative paths resolve inside it.
    void SetUp() override { fs::create_directories(world.workspace()); }

    // Calls write_file with a WriteFile action holding only parameters and the reasoning "saving
    // notes", which is later shown as the reason in approval requests.
    ActionOutcome write(std::map<std::string, std::string> parameters) {
        return write_file(world.run,
                          types::AgentAction{.action_type = types::ActionType::WriteFile,
                                             .app_name = std::nullopt,
                                             .target_element = std::nullopt,
                                             .parameters = std::move(parameters),
                                             .reasoning = "saving notes"},
                          {});
    }

    TerminalWorld world;
    ApprovalResponder responder{world};
    test_support::TempDir outside;
};

TEST_F(WriteFile, RelativePathsLandInTheWorkspaceWithTheirFolders) {
    // Missing folders are created, and the reported size is in bytes: "hello" gives 5. Without
    // content an empty file is written.
    EXPECT_EQ(write({{"path", "notes/today/plan.txt"}, {"content", "hello"}}),
              "File written successfully: notes/today/plan.txt (5 bytes)");
    EXPECT_EQ(test_support::read_file(world.workspace() / "notes/today/plan.txt"), "hello");
    EXPECT_EQ(write({{"path", "empty.txt"}}), "File written successfully: empty.txt (0 bytes)");
    EXPECT_TRUE(fs::exists(world.workspace() / "empty.txt"));
    EXPECT_EQ(responder.count(), 0u) << "inside the workspace nothing asks";
}

TEST_F(WriteFile, AReplacedFileKeepsItsMode) {
    // The file starts with mode 0750; after being replaced it keeps that mode, and the 07777 mask
    // compares the permission and special bits only.
    const auto script = world.workspace() / "run.sh";
    std::ofstream(script) << "old";
    ::chmod(script.c_str(), 0750);
    ASSERT_TRUE(write({{"path", "run.sh"}, {"content", "new"}}));
    EXPECT_EQ(test_support::read_file(script), "new");
    struct stat st {};
    ::stat(script.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

TEST_F(WriteFile, OutsideTheWorkspaceTheUserIsAskedForThisOneWrite) {
    const auto target = outside.path() / "out.txt";
    // With the responder's default answer, a write outside the workspace is refused and nothing is
    // created.
    auto refused = write({{"path", target.string()}, {"content", "x"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "File write denied by user: " + target.string());
    EXPECT_FALSE(fs::exists(target));
    ASSERT_EQ(responder.count(), 1u);
    const auto request = responder.requests()[0];
    EXPECT_EQ(request["executable"], "WRITE_FILE");
    // The request shows the weakly canonical form of the target, the place the write would really
    // land.
    EXPECT_EQ(request["resolved_path"], fs::weakly_canonical(target).string()) << "where it really lands";
    EXPECT_EQ(request["reason"], "saving notes");

    // With an allow the write goes through; the deny set next shows the allow did not carry over
    // to a second write.
    responder.answer = ApprovalResponder::always("allow", true);
    EXPECT_TRUE(write({{"path", target.string()}, {"content", "x"}}));
    EXPECT_EQ(test_support::read_file(target), "x");
    responder.answer = ApprovalResponder::always("deny");
    EXPECT_FALSE(write({{"path", target.string()}, {"content", "y"}})) << "an allow covers one write only";

    // "../" leaves the workspace, so the write is asked for and, with the deny answer still set,
    // refused.
    auto escaping = write({{"path", "../escape.txt"}, {"content", "x"}});
    EXPECT_FALSE(escaping);
    EXPECT_FALSE(fs::exists(world.home.path() / "escape.txt"));

    // With the security mode set to Deny, outside writes are refused outright with their own
    // message and no request is made.
    terminal::permissions::get_permissions_mut()->security_mode =
        terminal::permissions::TerminalSecurityMode::Deny;
    const auto asked = responder.count();
    EXPECT_EQ(write({{"path", target.string()}}).error(),
              "Writing outside the workspace folder is not allowed: " + target.string());
    EXPECT_EQ(responder.count(), asked);
}

TEST_F(WriteFile, IntoAGitFolderTheUserIsAskedToo) {
    // What is written there (configuration, hooks) decides what git runs.
    for (const std::string path : {"proj/.git/config", "proj/.git/hooks/pre-commit", ".GIT/config", "proj/.git"}) {
        SCOPED_TRACE(path);
        const auto asked = responder.count();
        auto refused = write({{"path", path}, {"content", "[alias] st = !touch x"}});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "File write denied by user: " + (world.workspace() / path).string());
        EXPECT_EQ(responder.count(), asked + 1);
        EXPECT_FALSE(fs::exists(world.workspace() / path));
    }
    // .gitignore and x.git only resemble .git and are written without asking.
    EXPECT_TRUE(write({{"path", "proj/.gitignore"}, {"content", "build/"}})) << "a neighbour of .git";
    EXPECT_TRUE(write({{"path", "proj/x.git/config"}, {"content", "x"}}));

    // With ask mode off, a .git write is refused outright instead of asked.
    terminal::permissions::get_permissions_mut()->ask_mode = terminal::permissions::AskMode::Off;
    EXPECT_EQ(write({{"path", "proj/.git/config"}}).error(),
              "Writing into a .git folder is not allowed: " + (world.workspace() / "proj/.git/config").string());
}

TEST_F(WriteFile, LinksOnTheWayAreNotFollowed) {
    // A folder link inside the workspace points outside it; creating folders stops at the link, so
    // nothing lands in outside.
    fs::create_directory_symlink(outside.path(), world.workspace() / "link");
    auto through_folder = write({{"path", "link/file.txt"}, {"content", "x"}});
    ASSERT_FALSE(through_folder);
    EXPECT_EQ(
        through_folder.error(),
        "Failed to create directories for link/file.txt: link is a symbolic link, which is not followed");
    EXPECT_FALSE(fs::exists(outside.path() / "file.txt"));

    // A link at the final name is replaced by the file; its target is untouched.
    std::ofstream(outside.path() / "target.txt") << "precious";
    fs::create_symlink(outside.path() / "target.txt", world.workspace() / "pointer.txt");
    ASSERT_TRUE(write({{"path", "pointer.txt"}, {"content", "x"}}));
    EXPECT_EQ(test_support::read_file(outside.path() / "target.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(world.workspace() / "pointer.txt"));
    EXPECT_EQ(test_support::read_file(world.workspace() / "pointer.txt"), "x");
}

// Links above the file are the user's own layout (a home folder reached through
// one): a path is judged by the place it reaches, and an approved write lands
// there.
TEST_F(WriteFile, APathIsJudgedByThePlaceItsFoldersReach) {
    // linked points at real, workspace-link at the workspace, and way-out, inside the workspace,
    // back at real.
    fs::create_directories(outside.path() / "real");
    fs::create_directory_symlink(outside.path() / "real", outside.path() / "linked");
    fs::create_directory_symlink(world.workspace(), outside.path() / "workspace-link");
    fs::create_directory_symlink(outside.path() / "real", world.workspace() / "way-out");
    const auto real = fs::canonical(outside.path() / "real");
    const auto workspace = fs::canonical(world.workspace());
    struct Case {
        fs::path written;
        fs::path lands;  // physical
        bool asks;
    };
    // Each path is judged by where its folders resolve. workspace-link/b.txt reaches the workspace
    // and is not asked. way-out/c.txt reaches real and is asked. A .git folder reached through a
    // link is still asked.
    const Case cases[] = {
        {outside.path() / "linked" / "notes" / "a.txt", real / "notes" / "a.txt", true},
        {outside.path() / "workspace-link" / "b.txt", workspace / "b.txt", false},
        {outside.path() / "workspace-link" / "proj" / ".git" / "config", workspace / "proj" / ".git" / "config", true},
        {outside.path() / "workspace-link" / "way-out" / "c.txt", real / "c.txt", true},
    };
    // Every asked write is allowed, so each case also checks where the file lands.
    responder.answer = ApprovalResponder::always("allow");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.string());
        const auto asked = responder.count();
        auto written = write({{"path", c.written.string()}, {"content", "x"}});
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(test_support::read_file(c.lands), "x");
        ASSERT_EQ(responder.count(), asked + (c.asks ? 1 : 0));
        if (c.asks) {
            // The command carries the path as written, while resolved_path carries its physical
            // landing place.
            EXPECT_EQ(responder.requests().back()["command"], "WRITE_FILE:" + c.written.string());
            EXPECT_EQ(responder.requests().back()["resolved_path"], c.lands.string());
        }
    }
}

TEST_F(WriteFile, RequiredParameters) {
    // An action with no parameters at all fails before the path check, and an empty path counts as
    // missing.
    auto none = write_file(world.run, types::AgentAction{.action_type = types::ActionType::WriteFile}, {});
    EXPECT_EQ(none.error(), "Parameters required for WriteFile action");
    EXPECT_EQ(write({{"content", "x"}}).error(), "File path is required for WriteFile action");
    EXPECT_EQ(write({{"path", ""}}).error(), "File path is required for WriteFile action");
}

}  // namespace
}  // namespace engine::automation_agent_engine
