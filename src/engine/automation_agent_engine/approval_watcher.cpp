#include "engine/automation_agent_engine/approval_watcher.hpp"

#include <nlohmann/json.hpp>

#include "engine/automation_agent_engine/action_log.hpp"
#include "engine/terminal/executor/approvals.hpp"

namespace engine::automation_agent_engine {

ApprovalWatcher::ApprovalWatcher(core::AppHandle& events, std::string log_line)
    : thread_([&events, log_line = std::move(log_line)](std::stop_token stop) {
          std::string shown;
          while (auto request = terminal::executor::wait_for_request_to_show(shown, stop)) {
              action_logger()->info("{}", log_line);
              events.emit("terminal-approval-request", to_json(*request));
              shown = request->request_id;
          }
      }) {}

}  // namespace engine::automation_agent_engine
