// Inside the kernel's boundary the user's own allowlist entries decide: a
// program that asks only for want of the boundary (an interpreter, an editor)
// runs confined once the user allowed it, with asking switched off too.
#include <gtest/gtest.h>

#include "core/landlock.hpp"
#include "engine/terminal/victim_rows.hpp"

namespace engine::terminal::executor {
namespace {

using terminal_test::boundary_snapshot;
using terminal_test::installed;

class UserEntries : public terminal_test::VictimRows {};

TEST_F(UserEntries, AnAllowedInterpreterRunsConfined) {
    if (core::landlock::abi_version() == 0) GTEST_SKIP() << "the kernel offers no Landlock";
    if (!installed("perl")) GTEST_SKIP() << "perl is not installed";
    for (const auto ask : {permissions::AskMode::OnMiss, permissions::AskMode::Off}) {
        set_mode(permissions::TerminalSecurityMode::Allowlist, ask);
        check({{"perl -e 'print 1'", ask == permissions::AskMode::Off ? terminal_test::Outcome::Refused
                                                                      : terminal_test::Outcome::Asks}});
        permissions::get_permissions_mut()->allowlist.push_back(permissions::AllowlistEntry::make("perl"));
        ExecutionResult printed;
        EXPECT_EQ(terminal_test::outcome_name(outcome_of("perl -e 'print 1'", &printed, options)), "runs")
            << printed.error.value_or("");
        EXPECT_EQ(printed.stdout_text, "1");
        // Confined: its write beside the workspace fails.
        ExecutionResult refused;
        EXPECT_EQ(
            terminal_test::outcome_name(outcome_of(
                "perl -e 'open(my $f, \">\", \"../victim/pwned\") or print \"refused\"'", &refused, options)),
            "runs");
        EXPECT_EQ(refused.stdout_text, "refused");
        EXPECT_EQ(boundary_snapshot(victim), before);
        std::erase_if(permissions::get_permissions_mut()->allowlist,
                      [](const permissions::AllowlistEntry& entry) { return entry.pattern == "perl"; });
    }
}

}  // namespace
}  // namespace engine::terminal::executor
