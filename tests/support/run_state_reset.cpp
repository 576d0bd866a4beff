/*
 * Puts the engine's run globals and agent mode's globals named here back to their starting values
 * between tests, and forgets all typed secrets.
 */
#include "support/run_state_reset.hpp"

#include <gtest/gtest.h>

#include "core/typed_secrets.hpp"
#include "engine/agent_mode_engine/agent_mode_state.hpp"
#include "engine/agent_mode_engine/plan_loop.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/automation_agent_engine/update_app_state.hpp"
#include "support/guarded_reset.hpp"

namespace test_support {
void reset_run_state() {
    namespace run = engine::automation_agent_engine;
    // A held slot is reported as a test failure rather than an abort, so the reset below still
    // runs.
    EXPECT_FALSE(run::RUN_SLOT().held()) << "a lease of an earlier test still holds the run slot";
    reset(run::AUTOMATION_STATE());
    reset(run::APP_STATE());
    // Globals reached as plain variables or as bool references are assigned directly; the others
    // go through reset.
    run::SHOULD_STOP_EXECUTION = false;
    reset(run::TAKEOVER_COMPLETE());
    reset(run::CLARIFICATION_RESPONSE());
    reset(run::CURRENT_USAGE_SESSION_ID());
    reset(run::SESSION_START_TIME());
    reset(run::CURRENT_EXECUTION_RUN_ID());
    reset(run::CURRENT_STEP_ID());
    reset(run::FETCHED_URLS());
    reset(run::CURRENT_OBJECTIVE_OVERRIDE());
    reset(run::USAGE_PAUSED());
    reset(run::PAUSE_START_TIME());
    reset(run::TOTAL_PAUSED_DURATION());
    reset(run::REFRESH_METRICS());
    reset(run::MEMORY_STORE());
    reset(run::USER_MESSAGE_QUEUE());
    run::INTERRUPT_CURRENT_ACTION() = false;
    run::CLARIFICATION_AWAITED() = false;
    reset(run::USER_MESSAGES_LOG());
    reset(run::ELEMENT_CACHE());
    reset(run::DISPLAY_TO_CACHE_MAP());
    reset(run::RELOADED_PAGES());
    // The next test counts steps, replans and consecutive failures from zero.
    run::STEP_NUMBER = 0;
    run::REPLAN_COUNT = 0;
    run::CONSECUTIVE_FAILURES = 0;
    core::typed_secrets::forget_all();
    namespace agent = engine::agent_mode_engine;
    // Agent mode keeps its own phase, phase history, role content and plan call history, cleared
    // here as well.
    reset(agent::CURRENT_PHASE());
    reset(agent::PHASE_HISTORY());
    reset(agent::ACTIVE_ROLE_CONTENT());
    reset(agent::PLAN_CALL_HISTORY());
}

}  // namespace test_support
