/*
 * Tracks the one open usage pause in three globals: USAGE_PAUSED, PAUSE_START_TIME and
 * TOTAL_PAUSED_DURATION. Both functions hold USAGE_PAUSED's lock throughout, so the check and the
 * change are one step. Only one caller can start a pause, and a pause ends only once.
 */
#include "engine/automation_agent_engine/usage_pause.hpp"

#include <mutex>

#include "engine/automation_agent_engine/run_state.hpp"

namespace engine::automation_agent_engine {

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
        // With no recorded start, the pause adds nothing to the total.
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

}  // namespace engine::automation_agent_engine
