#include "engine/terminal/permissions/narrowing_change.hpp"

#include <algorithm>

namespace engine::terminal::permissions {

bool NarrowingChange::apply_to(TerminalPermissions& policy) const {
    switch (kind) {
        case Kind::Deny:
            policy.security_mode = TerminalSecurityMode::Deny;
            return true;
        case Kind::Block:
            policy.blocklist.push_back(text);
            return true;
        case Kind::Unallow:
            return std::erase_if(policy.allowlist,
                                 [&](const AllowlistEntry& e) { return e.pattern == text; }) +
                       std::erase(policy.approved_commands, text) >
                   0;
    }
    return false;
}

}  // namespace engine::terminal::permissions
