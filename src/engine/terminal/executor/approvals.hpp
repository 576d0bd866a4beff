#pragma once
// Approval as a rendezvous: a waiting gate publishes its request in a queue, the
// step's watcher shows the oldest one to the user ("terminal-approval-request"),
// and `respond_terminal_approval` answers it by its id. Several requests may
// wait at once; each wait ends with the answer, after 60 seconds, or when the
// run is stopped. A request that ends by its time limit is reported to the
// watchers ("terminal-approval-ended"), since the run goes on without it. The
// asker's keeper takes an answer as it is delivered, so that the answerer is
// told what became of it.

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/result.hpp"
#include "engine/terminal/permissions/approval_request.hpp"

namespace engine::terminal::executor {

inline constexpr std::chrono::seconds kApprovalTimeout{60};
inline constexpr std::string_view kApprovalTimeoutText = "Approval request timed out (60 seconds)";

// What the asker does with an answer the moment it is delivered, before its
// wait ends: remembering it where the user chose so. Why a choice to remember
// was not kept, or none.
using AnswerKeeper = std::function<std::optional<std::string>(permissions::ApprovalDecision)>;

// Publishes the request and waits for its answer on `clock`. Fails with the
// timeout text, or with core::kStoppedText when `stop` ends the wait.
core::Result<permissions::ApprovalDecision> request_approval(const permissions::ApprovalRequest& request,
                                                             core::Clock& clock, std::stop_token stop,
                                                             AnswerKeeper keep = {});

// The oldest request still waiting, if any.
std::optional<permissions::ApprovalRequest> get_pending_approval_request();

// A request that ended unanswered while its run went on.
struct EndedApproval {
    std::string request_id;
    std::string reason;  // "timed_out"
};

// What a watcher has to tell the page: the oldest waiting request when it is
// not the one shown, and the requests ended since the last call.
struct ApprovalChanges {
    std::optional<permissions::ApprovalRequest> to_show;
    std::vector<EndedApproval> ended;
};

// Waits until there is a change for a watcher that shows `shown_id`; none when
// `stop` ends the wait first.
std::optional<ApprovalChanges> wait_for_approval_changes(const std::string& shown_id, std::stop_token stop);

// The requests ended since the last call, taken.
std::vector<EndedApproval> take_ended_approvals();

// How a delivered answer was taken, as its asker's keeper said.
struct AnswerTaken {
    std::optional<std::string> not_kept;  // why a choice to remember was not kept
};

// Delivers the answer; none (and a warning) when no request with that id waits.
std::optional<AnswerTaken> resolve_approval(std::string_view request_id, permissions::ApprovalDecision decision);

}  // namespace engine::terminal::executor
