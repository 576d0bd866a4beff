#pragma once
// The step loop of a standard, synthetic or continuation run: observe, decide
// one action, act, let the screen settle, record, and again, until the model
// completes the run, the user stops it or a stage fails. The run entry point
// has stored the execution state, the run id, the step counter and the model
// session before; without an execution state the run completes at once.
//
//   TRY_VOID(execute_reactive_loop(run));  // the run is closed as completed or stopped
//   // on an error the run is still open: the caller closes it as failed

#include "core/result.hpp"
#include "engine/run_context.hpp"

namespace engine::automation_agent_engine {

// Success: the run ended completed or stopped, was closed and "automation_stopped"
// was emitted. An error: a stage failed; nothing was closed or emitted.
core::Result<void> execute_reactive_loop(const RunContext& run);

}  // namespace engine::automation_agent_engine
