/*
 * Saves through permissions::save_over, refusing a distrusted policy up front. Inside the callback
 * it also refuses when the file's current reading is distrusted, returning that failure in place
 * of the policy.
 */
#include "support/policy_file.hpp"

#include "engine/terminal/permissions/permissions_file.hpp"

namespace test_support {

namespace permissions = engine::terminal::permissions;

core::Result<void> save_policy(const permissions::TerminalPermissions& policy) {
    if (policy.distrusted) return core::fail("Not saved: " + *policy.distrusted);
    const auto written = permissions::save_over(
        [&](permissions::PolicyReading now) -> core::Result<permissions::TerminalPermissions> {
            if (now.distrusted) return core::fail("Not saved: " + *now.distrusted);
            return policy;
        },
        &policy);
    if (!written) return core::fail(written.error());
    return {};
}

}  // namespace test_support
