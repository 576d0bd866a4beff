#pragma once
// Keeps an approval question visible while a terminal command or a file write
// waits for the user: for its lifetime it emits "terminal-approval-request"
// once for each request that becomes the oldest one waiting, and
// "terminal-approval-ended" for each request that ends by its time limit (the
// last of them when it goes). It never answers.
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
    // `log_line` is logged before each emission of a request.
    ApprovalWatcher(core::AppHandle& events, std::string log_line);
    ~ApprovalWatcher();
    ApprovalWatcher(const ApprovalWatcher&) = delete;
    ApprovalWatcher& operator=(const ApprovalWatcher&) = delete;

private:
    core::AppHandle& events_;
    std::jthread thread_;  // stopped and joined when the watcher goes
};

}  // namespace engine::automation_agent_engine
