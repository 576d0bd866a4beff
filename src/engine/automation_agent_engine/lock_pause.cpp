/*
 * Holds a step while the lock flag is set. It starts the usage pause unless another wait already
 * owns it, emits a paused event, then polls once a second until the screen unlocks or a stop is
 * requested. It ends the usage pause only if it started it, and emits a resumed event only on
 * unlock.
 */
#include "engine/automation_agent_engine/lock_pause.hpp"

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/time.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/automation_agent_engine/usage_pause.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/mac_lock_monitor/is_locked.hpp"

namespace engine::automation_agent_engine {
namespace {

using namespace std::chrono_literals;

nlohmann::json stamped() { return {{"timestamp", core::time::now_rfc3339_utc()}}; }

}  // namespace

bool wait_while_locked_if_needed(const RunContext& run) {
    const auto locked = [] { return mac_lock_monitor::IS_LOCKED.load(std::memory_order_acquire); };
    if (!locked()) return false;
    const bool owns_pause = start_usage_pause(run);
    automation_log::log_and_file("INFO", "Screen locked — pausing automation (no LLM calls until unlock)");
    run.events.emit("automation_lock_paused", stamped());
    bool stopped = false;
    while (true) {
        // Both the global stop flag and the run's stop request are checked before the lock flag,
        // so a stop wins even if the unlock happened at the same moment.
        if (SHOULD_STOP_EXECUTION.load() || run.stop.stop_requested()) {
            stopped = true;
            break;
        }
        if (!locked()) break;
        run.clock.sleep_for(1s, run.stop);
    }
    // The pause is ended on both exits, but only by the wait that started it.
    if (owns_pause) end_usage_pause(run);
    if (stopped) {
        automation_log::log_and_file("INFO", "Stop requested while locked — exiting paused state");
        return true;
    }
    automation_log::log_and_file("INFO", "Screen unlocked — resuming automation");
    run.events.emit("automation_lock_resumed", stamped());
    return false;
}

}  // namespace engine::automation_agent_engine
