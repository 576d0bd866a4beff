#pragma once
// The billed time of the run being metered: the time since its usage session
// began less the time the run waited for the user. The usage ticker stores and
// reports it every 10 s; the closing of the session stores it once more so the
// time after the last tick is billed too.

#include <cstdint>
#include <optional>

#include "core/clock.hpp"
#include "engine/run_context.hpp"

namespace engine::automation_agent_engine {

// Whole seconds since SESSION_START_TIME less the paused time (an open pause
// counted up to now), 0 when the pauses are not shorter; none while no session
// is metered. Holds SESSION_START_TIME while it reads the pause globals.
std::optional<std::int32_t> billed_seconds(core::Clock& clock);

// The started minutes scaled by the billing rate (a percentage) and raised to
// the next whole minute: rate 100 gives 0 s → 0, 1..60 s → 1, 61 s → 2.
std::int32_t billed_minutes(std::int32_t seconds, std::int32_t rate);

// One tick of the usage ticker: stores the billed seconds of the metered session
// while it is active and emits "usage_update". False when no session is metered
// any more, which ends the ticker.
bool tick_usage(const RunContext& run, std::int32_t rate);

}  // namespace engine::automation_agent_engine
