#pragma once
// Keeps an approval question visible while a terminal command or a file write
// waits for the user: for its lifetime it emits "terminal-approval-request"
// once for each request that becomes the oldest one waiting. It never answers.
//
//   {
//       ApprovalWatcher watcher(run.events, "Emitting terminal approval request to UI");
//       result = executor::execute(run, command, options, false);
//   }

#include <string>
#include <thread>

#include "core/events.hpp"

namespace engine::automation_agent_engine {

class ApprovalWatcher {
public:
    // `log_line` is logged before each emission.
    ApprovalWatcher(core::AppHandle& events, std::string log_line);
    ApprovalWatcher(const ApprovalWatcher&) = delete;
    ApprovalWatcher& operator=(const ApprovalWatcher&) = delete;

private:
    std::jthread thread_;  // stopped and joined when the watcher goes
};

}  // namespace engine::automation_agent_engine
