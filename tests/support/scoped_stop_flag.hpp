#pragma once
// The engine's stop flag for one scope, for tests of code that stops the engine.
//
//   test_support::ScopedStopFlag stop_flag(false);

#include "engine/automation_agent_engine/stop_execution.hpp"
#include "support/scoped.hpp"

namespace test_support {

struct StopFlagSlot {
    using Value = bool;
    Value installed() const { return engine::automation_agent_engine::SHOULD_STOP_EXECUTION; }
    void install(Value stop) const { engine::automation_agent_engine::SHOULD_STOP_EXECUTION = stop; }
};
using ScopedStopFlag = Scoped<StopFlagSlot>;

}  // namespace test_support
