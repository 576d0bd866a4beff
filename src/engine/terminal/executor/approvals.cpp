/*
 * Matches approval askers and answerers through one process-wide queue guarded by a mutex. Each
 * asker appends a shared Waiting record and sleeps on that record's own stop source.
 * resolve_approval sets the decision under the lock, runs the asker's keeper, then wakes the
 * asker. Watchers block on the condition variable until the front request changes or ended
 * requests pile up. Every change to the queue or the ended list is followed by notify_all.
 */
#include "engine/terminal/executor/approvals.hpp"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/stop.hpp"
#include "engine/terminal/executor/module_log.hpp"

namespace engine::terminal::executor {
namespace {

using permissions::ApprovalDecision;
using permissions::ApprovalRequest;

// Shared by the queue and the asker, so the answerer can still use it after the asker has removed
// it from the queue.
struct Waiting {
    ApprovalRequest request;
    AnswerKeeper keep;
    std::optional<ApprovalDecision> decision;
    // Requested by the answer (or the run's stop) to end the gate's sleep.
    std::stop_source wake;
};

struct PendingApprovals {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<std::shared_ptr<Waiting>> queue;  // oldest first
    // Taken whole by whichever caller reaches it first, through take_ended_approvals or
    // wait_for_approval_changes.
    std::vector<EndedApproval> ended;            // until a watcher takes them
};

PendingApprovals PENDING_APPROVALS;

}  // namespace

core::Result<ApprovalDecision> request_approval(const ApprovalRequest& request, core::Clock& clock,
                                                std::stop_token stop, AnswerKeeper keep) {
    auto& pending = PENDING_APPROVALS;
    auto waiting = std::make_shared<Waiting>(Waiting{request, std::move(keep), std::nullopt, {}});
    {
        std::lock_guard lock(pending.mutex);
        pending.queue.push_back(waiting);
    }
    pending.changed.notify_all();
    logger()->info("Terminal approval required for: {} (request_id: {})", request.command,
                   request.request_id);
    logger()->info("Approval request details: {}", to_json(request).dump());

    {
        // The callback forwards the run's stop to the sleep. Its scope ends before the state is
        // read, so it cannot fire afterwards.
        std::stop_callback on_stop(stop, [&] { waiting->wake.request_stop(); });
        clock.sleep_for(kApprovalTimeout, waiting->wake.get_token());
    }
    std::optional<ApprovalDecision> decision;
    const bool stopped = stop.stop_requested();
    {
        std::lock_guard lock(pending.mutex);
        std::erase(pending.queue, waiting);
        // A decision set before this point wins, even if the sleep ended by the time limit or a
        // stop.
        decision = waiting->decision;
        // A stop ends the run and its dialog with it; a time limit does not.
        if (!decision && !stopped) pending.ended.push_back({request.request_id, "timed_out"});
    }
    pending.changed.notify_all();
    if (decision) return *decision;
    if (stopped) return core::fail(std::string(core::kStoppedText));
    return core::fail(std::string(kApprovalTimeoutText));
}

std::optional<ApprovalRequest> get_pending_approval_request() {
    auto& pending = PENDING_APPROVALS;
    std::lock_guard lock(pending.mutex);
    if (pending.queue.empty()) return std::nullopt;
    return pending.queue.front()->request;
}

std::optional<ApprovalChanges> wait_for_approval_changes(const std::string& shown_id, std::stop_token stop) {
    auto& pending = PENDING_APPROVALS;
    std::unique_lock lock(pending.mutex);
    const auto newer_request = [&] {
        return !pending.queue.empty() && pending.queue.front()->request.request_id != shown_id;
    };
    // The wait gives false only when stop comes while nothing has changed for this watcher.
    if (!pending.changed.wait(lock, stop, [&] { return newer_request() || !pending.ended.empty(); }))
        return std::nullopt;
    ApprovalChanges changes{.to_show = std::nullopt, .ended = std::exchange(pending.ended, {})};
    if (newer_request()) changes.to_show = pending.queue.front()->request;
    return changes;
}

std::vector<EndedApproval> take_ended_approvals() {
    auto& pending = PENDING_APPROVALS;
    std::lock_guard lock(pending.mutex);
    return std::exchange(pending.ended, {});
}

std::optional<AnswerTaken> resolve_approval(std::string_view request_id, ApprovalDecision decision) {
    auto& pending = PENDING_APPROVALS;
    std::shared_ptr<Waiting> waiting;
    {
        std::lock_guard lock(pending.mutex);
        for (const auto& w : pending.queue)
            if (w->request.request_id == request_id && !w->decision) waiting = w;
        if (waiting) waiting->decision = decision;
    }
    if (!waiting) {
        logger()->warn("No pending approval with ID: {}", request_id);
        return std::nullopt;
    }
    logger()->info("Resolved approval {} with decision: {}", request_id, permissions::display_name(decision));
    // Kept before the asker is woken, and said from what keeping did; the decision set above
    // already counts should the time limit come meanwhile.
    AnswerTaken taken;
    // The keeper runs outside the mutex, so it may take time without blocking the other callers.
    if (waiting->keep) taken.not_kept = waiting->keep(decision);
    waiting->wake.request_stop();
    return taken;
}

}  // namespace engine::terminal::executor
