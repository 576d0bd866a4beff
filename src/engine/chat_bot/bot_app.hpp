#pragma once
// The application as a chat bot reaches it: the store, the event bus and the
// task runs. It is copied into every queued message; the copies share the parts.
//
//   chat_bot::BotApp app{.store = state, .events = events, .runs = std::make_shared<EngineTaskRuns>(...)};
//   telegram_bot::receive_message(app, token, message);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "configuration/state.hpp"
#include "core/events.hpp"
#include "core/result.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/synthetic_automation/synthetic_automation.hpp"

namespace engine::chat_bot {

// What a chat does to the desktop: create a task from a request, run a saved
// automation under a lease the bot took from the run slot, stop the run in
// progress. The application's is engine_task_runs.hpp; tests pass a double.
class TaskRuns {
public:
    virtual ~TaskRuns() = default;

    // A prompt-only automation planned from `prompt`, with the settings' model.
    virtual core::Result<synthetic_automation::SyntheticGenerationResponse> generate(const std::string& prompt,
                                                                                     const std::string& name) = 0;
    // Runs the automation to its end under `lease`; the caller gives the lease back.
    virtual core::Result<void> run(const automation_agent_engine::RunLease& lease, std::int64_t automation_id,
                                   const std::optional<std::string>& instructions) = 0;
    // Stops whatever run holds the slot and closes its execution run as stopped.
    virtual void stop() = 0;
};

struct BotApp {
    std::shared_ptr<const configuration::state::ServiceAccess> store;
    std::shared_ptr<core::AppHandle> events;
    std::shared_ptr<TaskRuns> runs;
};

}  // namespace engine::chat_bot
