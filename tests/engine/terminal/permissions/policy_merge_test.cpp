// This process's changes laid over the policy file as another writer left it:
// which change holds where both changed the same value.
#include "engine/terminal/permissions/policy_merge.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/terminal/permissions/policy_format.hpp"

namespace engine::terminal::permissions {
namespace {

using Edit = std::function<void(TerminalPermissions&)>;

// Base shared by every case: mode left at the type's default, allowlist entries ls (added_at 1)
// and rm (added_at 2), and the blocklist fragment mkfs.
TerminalPermissions small_policy() {
    TerminalPermissions policy;
    policy.allowlist = {{.pattern = "ls", .added_at = 1}, {.pattern = "rm", .added_at = 2}};
    policy.blocklist = {"mkfs"};
    return policy;
}

// Each call builds a fresh base, so the ours, theirs and expected policies of a case start equal
// and never share state.
TerminalPermissions edited(const Edit& edit) {
    auto policy = small_policy();
    edit(policy);
    return policy;
}

Edit mode(TerminalSecurityMode to) {
    // The target value is captured by copy, so the returned Edit stays usable after the argument
    // is gone.
    return [to](TerminalPermissions& p) { p.security_mode = to; };
}
Edit folder(std::string to) {
    return [to](TerminalPermissions& p) { p.default_cwd = to; };
}
Edit block(std::string fragment) {
    return [fragment](TerminalPermissions& p) { p.blocklist.push_back(fragment); };
}
Edit unallow(std::string pattern) {
    return [pattern](TerminalPermissions& p) {
        // Removes every entry with that pattern, not just the first.
        std::erase_if(p.allowlist, [&](auto& e) { return e.pattern == pattern; });
    };
}
// Applies a, then b, to the same policy, so later edits see earlier ones.
Edit both(Edit a, Edit b) {
    return [a, b](TerminalPermissions& p) {
        a(p);
        b(p);
    };
}

// Base: mode Allowlist, entries ls and rm, the fragment mkfs. Ours is a change
// whose save failed; theirs, the file as edited since.
TEST(PolicyMerge, AFailedChangeThatWouldWidenWhatTheFileAllowsGivesWay) {
    using enum TerminalSecurityMode;
    struct Case {
        std::string name;
        Edit ours, theirs, expected;
        std::string dropped;  // empty: nothing dropped
    };
    // In the case where the file removed an entry, ours ends with rm twice (added_at 2 and 3), yet
    // the expected policy has no rm. In the case where the file added a fragment again, theirs
    // holds mkfs twice and the expected policy keeps both.
    const Case cases[] = {
        {"a wider mode gives way", mode(Full), mode(Deny), mode(Deny),
         "the security mode Full (the file now says Deny)"},
        {"asking less than the file's mode gives way", mode(Full), mode(AskAll), mode(AskAll),
         "the security mode Full (the file now says AskAll)"},
        {"a narrower mode holds", mode(Deny), mode(Full), mode(Deny), ""},
        {"asking more than the file's mode holds", mode(AskAll), mode(Full), mode(AskAll), ""},
        {"the same mode on both sides", mode(Full), mode(Full), mode(Full), ""},
        {"another default folder gives way", folder("~/mine"), folder("~/theirs"), folder("~/theirs"),
         "the default folder ~/mine (the file now says ~/theirs)"},
        {"an entry the file removed is not added back",
         [](TerminalPermissions& p) { p.allowlist.push_back({.pattern = "rm", .added_at = 3}); },
         unallow("rm"), unallow("rm"), "the allowlist entry 'rm' added (the file has since removed it)"},
        {"a fragment the file added again stays", [](TerminalPermissions& p) { p.blocklist.clear(); },
         block("mkfs"), block("mkfs"), "the blocklist fragment 'mkfs' removed (the file has since added it)"},
        {"changes to other values are laid over", both(mode(Full), block("reboot")),
         [](TerminalPermissions& p) {
             // Theirs touches only values ours left alone, so nothing is dropped.
             p.ask_mode = AskMode::Always;
             p.blocklist.push_back("halt");
         },
         [](TerminalPermissions& p) {
             p.security_mode = Full;
             p.ask_mode = AskMode::Always;
             // The expected order is the file's addition, then ours: base {mkfs}, theirs adds
             // halt, ours adds reboot, giving {mkfs, halt, reboot}.
             p.blocklist.insert(p.blocklist.end(), {"halt", "reboot"});
         },
         ""},
        {"a narrowing change holds beside a dropped one", both(mode(Full), unallow("ls")), mode(Deny),
         both(mode(Deny), unallow("ls")), "the security mode Full (the file now says Deny)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The base is always the untouched small_policy, so each change is measured against the
        // same starting point.
        const auto merged =
            merged_change(small_policy(), edited(c.ours), edited(c.theirs), SameValue::WideningGivesWay);
        // The policies are compared as saved text, so list order and every field count, not just
        // the ones a case edits.
        EXPECT_EQ(to_file_text(merged.policy), to_file_text(edited(c.expected)));
        // An empty name stands for an empty vector; otherwise exactly one dropped description is
        // expected.
        EXPECT_EQ(merged.dropped, c.dropped.empty() ? std::vector<std::string>{} : std::vector{c.dropped});
    }
}

// A change being saved now wins over the file's, as it always did.
TEST(PolicyMerge, AChangeBeingSavedWinsOverTheFilesValue) {
    // Without a SameValue argument, ours is expected to win even where it widens the mode, and
    // nothing is dropped.
    const auto merged =
        merged_change(small_policy(), edited(both(mode(TerminalSecurityMode::Full), folder("~/a"))),
                      edited(both(mode(TerminalSecurityMode::Deny), folder("~/b"))));
    EXPECT_EQ(merged.policy.security_mode, TerminalSecurityMode::Full);
    EXPECT_EQ(merged.policy.default_cwd, "~/a");
    EXPECT_TRUE(merged.dropped.empty());
}

}  // namespace
}  // namespace engine::terminal::permissions
