#pragma once
// Where remote tasks run: the run entry points of saved automations and the
// planner that turns a typed task into one. The bridge takes the run slot itself
// before anything is saved or generated, and hands the lease in.

#include <string>

#include "configuration/state.hpp"
#include "core/events.hpp"
#include "core/result.hpp"
#include "engine/automation_agent_engine/execute_automation.hpp"
#include "engine/run_context.hpp"
#include "engine/synthetic_automation/synthetic_automation.hpp"

namespace core {
class Runtime;
}

namespace engine::remote_bridge {

class TaskRunner {
public:
    virtual ~TaskRunner() = default;

    // Runs to the end under `lease`, in agent mode or the standard mode.
    virtual core::Result<void> run(const automation_agent_engine::RunLease& lease,
                                   const automation_agent_engine::RunRequest& request, bool agent_mode) = 0;
    // Plans `prompt` into a stored automation named `name` (the planner's own
    // name when empty).
    virtual core::Result<synthetic_automation::SyntheticGenerationResponse> generate(const std::string& prompt,
                                                                                     const std::string& name) = 0;
};

// A run context on the process clock, desktop and script runner.
RunContext application_run_context(core::AppHandle& events, const configuration::state::ServiceAccess& store,
                                   std::stop_token stop);

// The application's own: the process clock, desktop and script runner.
class EngineTaskRunner final : public TaskRunner {
public:
    EngineTaskRunner(core::AppHandle& events, const configuration::state::ServiceAccess& store,
                     core::Runtime& runtime)
        : events_(events), store_(store), runtime_(runtime) {}

    core::Result<void> run(const automation_agent_engine::RunLease& lease,
                           const automation_agent_engine::RunRequest& request, bool agent_mode) override;
    core::Result<synthetic_automation::SyntheticGenerationResponse> generate(const std::string& prompt,
                                                                             const std::string& name) override;

private:
    core::AppHandle& events_;
    const configuration::state::ServiceAccess& store_;
    core::Runtime& runtime_;
};

}  // namespace engine::remote_bridge
