#pragma once
// The usage timer's pause while a run waits for the user (a locked screen, a
// takeover, a question): the waited time is added to TOTAL_PAUSED_DURATION and
// so kept out of the billed time.
//
//   UsagePause pause(run);          // USAGE_PAUSED set, PAUSE_START_TIME now
//   ... wait ...
//   auto waited = pause.end();      // or left to the destructor
//
// A pause started while another wait holds the timer leaves it to that wait.
// Ending takes USAGE_PAUSED, then PAUSE_START_TIME, then TOTAL_PAUSED_DURATION,
// and holds PAUSE_START_TIME while the total grows, so the usage meter never
// sees the pause both open and added.

#include <chrono>

#include "engine/run_context.hpp"

namespace engine::automation_agent_engine {

class UsagePause {
public:
    explicit UsagePause(const RunContext& run);
    ~UsagePause();
    UsagePause(const UsagePause&) = delete;
    UsagePause& operator=(const UsagePause&) = delete;

    // Ends the pause and gives its length; zero when it did not own the timer or
    // has ended before.
    std::chrono::steady_clock::duration end();

private:
    const RunContext& run_;
    bool owns_;
};

}  // namespace engine::automation_agent_engine
