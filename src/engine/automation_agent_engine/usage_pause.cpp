#include "engine/automation_agent_engine/usage_pause.hpp"

#include <mutex>

#include "engine/automation_agent_engine/run_state.hpp"

namespace engine::automation_agent_engine {
namespace {

// Starts the pause unless another wait holds it; true when this call owns it.
bool start(const RunContext& run) {
    auto& paused = USAGE_PAUSED();
    std::lock_guard lock(paused.mutex);
    if (paused.value) return false;
    paused.value = true;
    auto& since = PAUSE_START_TIME();
    std::lock_guard since_lock(since.mutex);
    since.value = run.clock.steady_now();
    return true;
}

}  // namespace

UsagePause::UsagePause(const RunContext& run) : run_(run), owns_(start(run)) {}

UsagePause::~UsagePause() { end(); }

std::chrono::steady_clock::duration UsagePause::end() {
    std::chrono::steady_clock::duration waited{0};
    if (!owns_) return waited;
    owns_ = false;
    auto& paused = USAGE_PAUSED();
    std::lock_guard lock(paused.mutex);
    {
        auto& since = PAUSE_START_TIME();
        std::lock_guard since_lock(since.mutex);
        if (since.value) {
            waited = run_.clock.steady_now() - *since.value;
            auto& total = TOTAL_PAUSED_DURATION();
            std::lock_guard total_lock(total.mutex);
            total.value += waited;
        }
        since.value.reset();
    }
    paused.value = false;
    return waited;
}

}  // namespace engine::automation_agent_engine
