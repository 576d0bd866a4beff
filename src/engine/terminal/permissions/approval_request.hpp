#pragma once
// A question put to the user before a command (or a write outside the
// workspace) goes ahead, and the user's answer.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace engine::terminal::permissions {

struct ApprovalRequest {
    std::string request_id;  // a random UUID
    std::string command;     // the whole command text
    std::string executable;  // the simple command that asked ("WRITE_FILE" for a file write)
    std::optional<std::string> resolved_path;
    std::optional<std::string> working_dir;
    std::int64_t timestamp = 0;  // milliseconds since the Unix epoch
    std::optional<std::string> reason;
};

// The payload of "terminal-approval-request": the seven fields under their names.
nlohmann::ordered_json to_json(const ApprovalRequest& request);

enum class ApprovalDecision { AllowOnce, AllowAlways, AllowSession, Deny };

std::string_view display_name(ApprovalDecision decision);

// The page's answer: "allow" (always when `allow_always`), "allow_session" or
// "deny", in any case; else "Invalid decision: {decision}".
core::Result<ApprovalDecision> decision_from_answer(std::string_view decision, bool allow_always);

}  // namespace engine::terminal::permissions
