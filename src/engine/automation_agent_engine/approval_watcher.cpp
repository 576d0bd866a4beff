/*
 * A background thread waits on the executor's approval changes and turns each one into events:
 * every ended approval becomes "terminal-approval-ended", and a request that newly becomes the one
 * to show is logged and emitted as "terminal-approval-request". The destructor stops and joins
 * that thread, then sends any ended approvals it did not get to.
 */
#include "engine/automation_agent_engine/approval_watcher.hpp"

#include <nlohmann/json.hpp>

#include "engine/automation_agent_engine/action_log.hpp"
#include "engine/terminal/executor/approvals.hpp"

namespace engine::automation_agent_engine {

namespace {

void emit_ended(core::AppHandle& events, const std::vector<terminal::executor::EndedApproval>& ended) {
    for (const auto& request : ended)
        events.emit("terminal-approval-ended", {{"request_id", request.request_id}, {"reason", request.reason}});
}

}  // namespace

ApprovalWatcher::ApprovalWatcher(core::AppHandle& events, std::string log_line)
    : events_(events), thread_([&events, log_line = std::move(log_line)](std::stop_token stop) {
          std::string shown;
          // `shown` holds the id of the request last emitted, and is passed to the wait each time;
          // the loop ends once the wait returns nothing.
          while (auto changes = terminal::executor::wait_for_approval_changes(shown, stop)) {
              emit_ended(events, changes->ended);
              if (!changes->to_show) continue;
              action_logger()->info("{}", log_line);
              events.emit("terminal-approval-request", to_json(*changes->to_show));
              shown = changes->to_show->request_id;
          }
      }) {}

ApprovalWatcher::~ApprovalWatcher() {
    thread_.request_stop();
    // Joining first means no emission from the thread can overlap or follow the final drain below.
    thread_.join();
    // A request that timed out just before the action returned is still told.
    emit_ended(events_, terminal::executor::take_ended_approvals());
}

}  // namespace engine::automation_agent_engine
