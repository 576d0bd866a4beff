#pragma once
// The pause at the head of a step while the screen is locked: no observation and
// no model call until the unlock, and the locked time kept out of the usage.

#include "engine/run_context.hpp"

namespace engine::automation_agent_engine {

// False at once when the screen is not locked; otherwise waits, checking once a
// second, and returns true when a stop request ended the wait, false on unlock.
// The usage pause is started and ended here only when no other wait holds it.
bool wait_while_locked_if_needed(const RunContext& run);

}  // namespace engine::automation_agent_engine
