// Compound commands that do not close leave a line of shells of its own unread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/terminal/permissions/command_judge.hpp"
#include "engine/terminal/permissions/terminal_permissions.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;

// A workspace that is also the home folder and where the line starts.
struct Workspace {
    test_support::TempDir dir;
    fs::path folder = fs::canonical(dir.path());
    JudgeContext context{.workspace = folder,
                         .start_dir = folder,
                         .search_path = {"/usr/bin", "/bin"},
                         .home = folder.string(),
                         .environment = {"HOME=" + folder.string()}};
};

// A line that runs shells of its own, and whose compound commands do not
// close as they open, was not read to its end: where those shells end is not
// known (a case inside a substitution, whose pattern's ")" the reading takes
// for the substitution's end). Mode Full refuses it, saying why; the
// allowlist asks. Such a line without shells of its own is read as before.
TEST(SeparateShells, CompoundsThatDoNotCloseLeaveALineOfShellsUnread) {
    const Workspace workspace;
    auto policy = TerminalPermissions::defaults();
    for (const std::string line : {"cd /; echo $(case a in a) :; cd /tmp;; esac); rm -fr .",
                                   "cd /; ( : $(case a in a) :\nesac); cd /tmp ); rm -fr .", "ls | wc; fi",
                                   "(ls) ; done", "cat <(ls); }"}) {
        SCOPED_TRACE(line);
        policy.security_mode = TerminalSecurityMode::Full;
        const auto full = judge_command(policy, line, workspace.context);
        EXPECT_EQ(full.kind, Verdict::Kind::Blocked);
        EXPECT_NE(full.message.find("compound commands that do not close as they open"), std::string::npos)
            << full.message;
        policy.security_mode = TerminalSecurityMode::Allowlist;
        EXPECT_EQ(judge_command(policy, line, workspace.context).kind, Verdict::Kind::NeedsApproval);
    }
    policy.security_mode = TerminalSecurityMode::Full;
    for (const std::string line : {"echo a )", "ls; fi", "esac", "ls ;; pwd", "echo }"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(judge_command(policy, line, workspace.context).kind, Verdict::Kind::Allowed);
    }
}

}  // namespace
}  // namespace engine::terminal::permissions
