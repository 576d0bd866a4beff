/*
 * Waits for the screen to settle after an action, using update_app_state as the wait's refresh,
 * and reports whether a fresh state came back. The process log gets one line on success. The run
 * log gets lines only when a run-log suffix is given, with that suffix added to each line.
 */
#include "engine/automation_agent_engine/step_settle.hpp"

#include <fmt/format.h>

#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/update_app_state.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/wait/settle_wait.hpp"

namespace engine::automation_agent_engine {

core::Result<std::optional<types::AppState>> settle_after_action(const RunContext& run,
                                                                 const types::AgentAction& action,
                                                                 const types::AppState& step_state,
                                                                 const SettleLogs& logs) {
    // Writes nothing when run_log_suffix holds no value; otherwise each line gets the suffix
    // appended before it goes to the log and the file.
    const auto run_log = [&](std::string line) {
        if (logs.run_log_suffix) automation_log::log_and_file("INFO", line + std::string(*logs.run_log_suffix));
    };
    run_log(fmt::format("Starting smart_wait_after_action for {}", types::to_string(action.action_type)));
    const auto refresh = [&run]() -> core::Result<types::AppState> { return update_app_state(run); };
    auto fresh = TRY(wait::smart_wait_after_action(run, action, step_state, refresh));
    // A wait that produced no state comes back as an empty optional, not as an error, and skips
    // the element-count lines.
    if (!fresh) {
        run_log("smart_wait completed without updating state");
        return fresh;
    }
    logger()->info("Got fresh app state from smart wait{} - {} elements", logs.fresh_suffix, fresh->elements.size());
    run_log(fmt::format("smart_wait completed with {} elements", fresh->elements.size()));
    return fresh;
}

}  // namespace engine::automation_agent_engine
