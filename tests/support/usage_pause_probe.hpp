#pragma once
// What the usage pause globals hold, for tests of the waits that pause it.

#include <chrono>
#include <mutex>

#include "engine/automation_agent_engine/run_state.hpp"

namespace test_support {

inline std::chrono::steady_clock::duration paused_total() {
    auto& total = engine::automation_agent_engine::TOTAL_PAUSED_DURATION();
    std::lock_guard lock(total.mutex);
    return total.value;
}

inline bool usage_paused() {
    auto& paused = engine::automation_agent_engine::USAGE_PAUSED();
    std::lock_guard lock(paused.mutex);
    return paused.value;
}

}  // namespace test_support
