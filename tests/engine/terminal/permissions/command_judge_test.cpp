// The gate's verdict on git that serves repositories or reaches the user's
// stored credentials: it asks in every mode that asks at all, with or without
// the kernel's boundary, however git's options and wrappers spell it, while
// Full mode and the user's approval of the exact text let it run.
#include "engine/terminal/permissions/command_judge.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/terminal/permissions/command_lookup.hpp"
#include "engine/terminal/verdict_name.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;
using Kind = Verdict::Kind;

using terminal_test::verdict_name;

class CredentialGit : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(workspace());
        const char* path = std::getenv("PATH");
        context = {.workspace = workspace(),
                   .start_dir = workspace(),
                   .search_path = child_search_path(path ? path : ""),
                   .home = home.path().string(),
                   .environment = {"HOME=" + home.path().string()}};
        policy = TerminalPermissions::defaults();
        // Wrappers the user added to the allowlist, and every git program.
        for (const char* pattern : {"nice", "timeout", "setsid", "stdbuf", "git*"})
            policy.allowlist.push_back(AllowlistEntry::make(pattern));
    }

    fs::path workspace() const { return home.path() / "ws"; }

    Kind verdict_on(const std::string& command) const { return judge_command(policy, command, context).kind; }

    test_support::TempDir home;
    JudgeContext context;
    TerminalPermissions policy;
};

const std::string kServingOrReaching[] = {
    "git daemon --detach --export-all --base-path=/tmp /tmp",
    "git daemon --access-hook=./hook.sh",
    "git -C sub daemon",
    "git --no-pager credential fill",
    "git credential approve",
    "git credential-cache exit",
    "git credential-store --file=creds get",
    "git --git-dir=.git --work-tree . credential fill",
    "git --attr-source HEAD credential fill",
    "git cred\\ential fill",
    "git \"daemon\" --port=9418",
    "git $'credential' fill",
    "nice git credential fill",
    "nice -n 5 git --no-pager credential-cache exit",
    "timeout 5 git daemon --export-all",
    "setsid -f git daemon",
    "stdbuf -oL git credential reject",
    "ls && git credential fill",
    "git-credential-store get",
    "/usr/lib/git-core/git-daemon --inetd",
};

TEST_F(CredentialGit, AsksWhereverTheRulesWouldOtherwiseRunIt) {
    for (const bool kernel : {true, false}) {
        context.kernel_confines = kernel;
        const std::string where = kernel ? "" : " (no kernel boundary)";
        for (const auto& command : kServingOrReaching) {
            SCOPED_TRACE(command + where);
            EXPECT_EQ(verdict_name(verdict_on(command)), "asks");
        }
        // The same programs reading run without a question inside the boundary,
        // through a wrapper too; without it, git asks whatever it does.
        for (const std::string command : {"git status", "git log --grep=credential", "nice git status",
                                          "timeout 5 git log -1 --format=%s daemon.txt"}) {
            SCOPED_TRACE(command + where);
            EXPECT_EQ(verdict_name(verdict_on(command)), kernel ? "allowed" : "asks");
        }
    }
}

TEST_F(CredentialGit, EachModeDecidesAsTheUserChose) {
    struct Mode {
        TerminalSecurityMode security;
        AskMode ask;
        std::string expected;
    };
    const Mode modes[] = {
        {TerminalSecurityMode::AskAll, AskMode::OnMiss, "asks"},
        {TerminalSecurityMode::Allowlist, AskMode::Always, "asks"},
        {TerminalSecurityMode::Allowlist, AskMode::Off, "refused"},
        {TerminalSecurityMode::Deny, AskMode::OnMiss, "refused"},
        {TerminalSecurityMode::Full, AskMode::OnMiss, "allowed"},
    };
    for (const auto& mode : modes) {
        policy.security_mode = mode.security;
        policy.ask_mode = mode.ask;
        for (const auto& command : kServingOrReaching) {
            SCOPED_TRACE(command + " in mode " + std::string(display_name(mode.security)));
            EXPECT_EQ(verdict_name(verdict_on(command)), mode.expected);
        }
    }
    // The exact text the user allowed always runs as approved.
    policy.security_mode = TerminalSecurityMode::Allowlist;
    policy.ask_mode = AskMode::OnMiss;
    policy.approved_commands = {"git credential fill"};
    const auto approved = judge_command(policy, "git credential fill", context);
    EXPECT_EQ(verdict_name(approved.kind), "allowed");
    EXPECT_EQ(approved.ground, Verdict::Ground::ApprovedText);
    EXPECT_EQ(verdict_name(verdict_on("git credential fill ")), "asks") << "another text asks again";
}

}  // namespace
}  // namespace engine::terminal::permissions
