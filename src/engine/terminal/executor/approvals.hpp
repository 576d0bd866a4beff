#pragma once
// Approval as a rendezvous: a waiting gate publishes its request in a queue, the
// step's watcher shows the oldest one to the user ("terminal-approval-request"),
// and `respond_terminal_approval` answers it by its id. Several requests may
// wait at once; each wait ends with the answer, after 60 seconds, or when the
// run is stopped.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "engine/terminal/permissions/approval_request.hpp"

namespace engine::terminal::executor {

inline constexpr std::chrono::seconds kApprovalTimeout{60};
inline constexpr std::string_view kApprovalTimeoutText = "Approval request timed out (60 seconds)";

// Publishes the request and waits for its answer on `clock`. Fails with the
// timeout text, or with core::kStoppedText when `stop` ends the wait.
core::Result<permissions::ApprovalDecision> request_approval(const permissions::ApprovalRequest& request,
                                                             core::Clock& clock, std::stop_token stop);

// The oldest request still waiting, if any.
std::optional<permissions::ApprovalRequest> get_pending_approval_request();

// Waits until the oldest waiting request is one other than `shown_id` and
// returns it; none when `stop` ends the wait.
std::optional<permissions::ApprovalRequest> wait_for_request_to_show(const std::string& shown_id,
                                                                     std::stop_token stop);

// Delivers the answer; false (and a warning) when no request with that id waits.
bool resolve_approval(std::string_view request_id, permissions::ApprovalDecision decision);

}  // namespace engine::terminal::executor
