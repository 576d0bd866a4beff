#pragma once
// The gate's verdict kinds as short words, for tables of expected verdicts.

#include <string>

#include "engine/terminal/permissions/command_judge.hpp"

namespace terminal_test {

inline std::string verdict_name(engine::terminal::permissions::Verdict::Kind kind) {
    using Kind = engine::terminal::permissions::Verdict::Kind;
    switch (kind) {
        case Kind::Allowed: return "allowed";
        case Kind::NeedsApproval: return "asks";
        case Kind::Blocked: return "blocked";
        case Kind::NotAllowed: return "refused";
    }
    return "?";
}

}  // namespace terminal_test
