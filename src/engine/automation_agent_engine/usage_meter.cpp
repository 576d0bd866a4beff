/*
 * Computes the billed time of the metered run from the session and pause globals. For the ticker
 * it turns that time into a stored progress row and a "usage_update" event. billed_seconds
 * measures from the start, paused_until adds any open pause to the total, and tick_usage reads the
 * session id, stores the seconds and reports the minutes at the ticker's rate.
 */
#include "engine/automation_agent_engine/usage_meter.hpp"

#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "repository/run_usage_records.hpp"

namespace engine::automation_agent_engine {
namespace {

template <class T>
T read(core::Guarded<T>& held) {
    std::lock_guard lock(held.mutex);
    return held.value;
}

std::chrono::steady_clock::duration paused_until(SteadyTime now) {
    auto paused = read(TOTAL_PAUSED_DURATION());
    if (read(USAGE_PAUSED()))
        if (auto since = read(PAUSE_START_TIME())) paused += now - *since;
    return paused;
}

}  // namespace

std::optional<std::int32_t> billed_seconds(core::Clock& clock) {
    auto& start = SESSION_START_TIME();
    std::lock_guard lock(start.mutex);
    if (!start.value) return std::nullopt;
    const SteadyTime now = clock.steady_now();
    const auto elapsed = now - *start.value;
    const auto paused = paused_until(now);
    // Example: 125 s since the start with 30 s paused bills 95. With 20 s paused of 15 s elapsed,
    // the result is 0.
    if (paused >= elapsed) return 0;
    return static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(elapsed - paused).count());
}

std::int32_t billed_minutes(std::int32_t seconds, std::int32_t rate) {
    const std::int64_t started = (static_cast<std::int64_t>(seconds) + 59) / 60;
    // Rate 200: 30 s is 1 started minute and (200 + 99) / 100 = 2, while 61 s is 2 started
    // minutes, giving 4. The 64-bit product keeps rate times minutes from overflowing.
    return static_cast<std::int32_t>((rate * started + 99) / 100);
}

bool tick_usage(const RunContext& run, std::int32_t rate) {
    const auto session_id = read(CURRENT_USAGE_SESSION_ID());
    if (!session_id) return false;
    const auto seconds = billed_seconds(run.clock);
    if (!seconds) return false;
    auto stored = repository::run_usage_records::update_usage_seconds(run.store, *session_id, *seconds);
    // A failed store is only logged: the event is still emitted and true still returned, so the
    // ticker keeps running.
    if (!stored) logger()->error("Failed to update usage session progress: {}", stored.error());
    run.events.emit("usage_update", {{"sessionId", *session_id},
                                     {"elapsedSeconds", *seconds},
                                     {"billedMinutes", billed_minutes(*seconds, rate)}});
    return true;
}

}  // namespace engine::automation_agent_engine
