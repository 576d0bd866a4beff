#pragma once
// The chats' task runs in the application: tasks planned by the synthetic
// generator, runs through the run entry of saved automations with the
// application's clock, desktop and script runner.

#include <memory>

#include "configuration/state.hpp"
#include "core/events.hpp"
#include "engine/chat_bot/bot_app.hpp"
#include "engine/run_context.hpp"

namespace core {
class Runtime;
}

namespace engine::chat_bot {

class EngineTaskRuns final : public TaskRuns {
public:
    EngineTaskRuns(std::shared_ptr<core::AppHandle> events,
                   std::shared_ptr<const configuration::state::ServiceAccess> store, core::Runtime& runtime);

    core::Result<synthetic_automation::SyntheticGenerationResponse> generate(const std::string& prompt,
                                                                             const std::string& name) override;
    core::Result<void> run(const automation_agent_engine::RunLease& lease, std::int64_t automation_id,
                           const std::optional<std::string>& instructions) override;
    void stop() override;

private:
    RunContext context(std::stop_token stop) const;

    std::shared_ptr<core::AppHandle> events_;
    std::shared_ptr<const configuration::state::ServiceAccess> store_;
    core::Runtime& runtime_;
};

}  // namespace engine::chat_bot
