/*
 * Turns an approval question into ordered JSON for the event the page receives, and maps the
 * user's decision to and from text.
 */
#include "engine/terminal/permissions/approval_request.hpp"

#include <nlohmann/json.hpp>

#include "core/utf8.hpp"

namespace engine::terminal::permissions {
namespace {

nlohmann::ordered_json nullable(const std::optional<std::string>& value) {
    // An absent value becomes JSON null, so the key is always present.
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json(const ApprovalRequest& request) {
    // ordered_json keeps insertion order, so the keys appear from request_id to reason exactly as
    // listed here.
    return {{"request_id", request.request_id},
            {"command", request.command},
            {"executable", request.executable},
            {"resolved_path", nullable(request.resolved_path)},
            {"working_dir", nullable(request.working_dir)},
            {"timestamp", request.timestamp},
            {"reason", nullable(request.reason)}};
}

std::string_view display_name(ApprovalDecision decision) {
    switch (decision) {
        case ApprovalDecision::AllowOnce:
            return "AllowOnce";
        case ApprovalDecision::AllowAlways:
            return "AllowAlways";
        case ApprovalDecision::AllowSession:
            return "AllowSession";
        case ApprovalDecision::Deny:
            return "Deny";
    }
    // Reached only for a value outside the enumerators, which falls back to "Deny".
    return "Deny";
}

core::Result<ApprovalDecision> decision_from_answer(std::string_view decision, bool allow_always) {
    // Lowercasing makes "ALLOW" match "allow". The error message keeps the caller's own spelling.
    const std::string lowered = core::utf8::to_lower(decision);
    // `allow_always` matters only for "allow", choosing between AllowAlways and AllowOnce.
    if (lowered == "allow") return allow_always ? ApprovalDecision::AllowAlways : ApprovalDecision::AllowOnce;
    if (lowered == "allow_session") return ApprovalDecision::AllowSession;
    if (lowered == "deny") return ApprovalDecision::Deny;
    return core::fail("Invalid decision: " + std::string(decision));
}

}  // namespace engine::terminal::permissions
