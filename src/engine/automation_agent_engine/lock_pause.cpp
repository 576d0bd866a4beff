#include "engine/automation_agent_engine/lock_pause.hpp"

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/time.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/mac_lock_monitor/is_locked.hpp"

namespace engine::automation_agent_engine {
namespace {

using namespace std::chrono_literals;

// Starts the usage pause unless another wait holds it; true when this call owns it.
bool start_usage_pause(const RunContext& run) {
    auto& paused = USAGE_PAUSED();
    std::lock_guard lock(paused.mutex);
    if (paused.value) return false;
    paused.value = true;
    auto& start = PAUSE_START_TIME();
    std::lock_guard start_lock(start.mutex);
    start.value = run.clock.steady_now();
    return true;
}

void end_usage_pause(const RunContext& run) {
    auto& paused = USAGE_PAUSED();
    std::lock_guard lock(paused.mutex);
    if (!paused.value) return;
    std::chrono::steady_clock::duration elapsed{0};
    {
        auto& start = PAUSE_START_TIME();
        std::lock_guard start_lock(start.mutex);
        if (start.value) elapsed = run.clock.steady_now() - *start.value;
        start.value.reset();
    }
    {
        auto& total = TOTAL_PAUSED_DURATION();
        std::lock_guard total_lock(total.mutex);
        total.value += elapsed;
    }
    paused.value = false;
}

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
        if (SHOULD_STOP_EXECUTION.load() || run.stop.stop_requested()) {
            stopped = true;
            break;
        }
        if (!locked()) break;
        run.clock.sleep_for(1s, run.stop);
    }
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
