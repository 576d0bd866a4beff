// The phase state of agent mode and the executor prompt it gives.
#include "engine/agent_mode_engine/agent_mode_state.hpp"

#include <gtest/gtest.h>

#include "engine/agent_mode_engine/plan_loop.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "support/run_state_reset.hpp"

namespace {

using namespace engine::agent_mode_engine;

// Shared run state is reset before and after each test. TearDown also calls init_memory(false) so
// the memory limit set by init_agent_mode does not carry into later tests.
class AgentModeState : public ::testing::Test {
protected:
    void SetUp() override { test_support::reset_run_state(); }
    void TearDown() override {
        test_support::reset_run_state();
        engine::memory_manager::init_memory(false);
    }
    // Writes the phase straight into the shared slot under its mutex, so tests can set exact phase
    // fields without going through the planner.
    static void install(AgentPhase phase) {
        std::lock_guard lock(CURRENT_PHASE().mutex);
        CURRENT_PHASE().value = std::move(phase);
    }
};

// init_agent_mode clears any current phase but leaves the one recorded PLAN call, and it applies
// the agent-mode memory limit. cleanup_agent_mode then clears the phase and the PLAN history.
TEST_F(AgentModeState, InitAndCleanUp) {
    install({.name = "Old"});
    (void)track_plan_call("stuck", "");
    init_agent_mode("Compare prices", "Act as a buyer.");
    EXPECT_EQ(get_current_phase_snapshot(), std::nullopt);
    EXPECT_EQ(get_current_phase_info(), std::nullopt);
    EXPECT_EQ(PLAN_CALL_HISTORY().value.size(), 1u) << "init keeps the PLAN-call history";
    EXPECT_EQ(engine::memory_manager::MEMORY_STORE().value.limit, engine::memory_manager::kAgentModeLimit);

    install({.name = "Research",
             .phase_number = 2,
             .goal = "Find",
             .steps = {"a", "b", "c"},
             .completed_steps = {"a"}});
    // The numbers 1, 2 and 3 here match the one completed step, phase number 2 and the three steps
    // installed above.
    EXPECT_EQ(get_current_phase_info(), (PhaseInfo{"Research", "Find", 1, 2, 3}));
    cleanup_agent_mode();
    EXPECT_EQ(get_current_phase_snapshot(), std::nullopt);
    EXPECT_TRUE(PLAN_CALL_HISTORY().value.empty());
    EXPECT_EQ(ACTIVE_ROLE_CONTENT().value, "Act as a buyer.") << "the role stays until the next init";
}

// Without a phase, the prompt holds the objective and role sections but no phase section. Once a
// phase is installed, its name, goal and steps appear, with the steps numbered from 1.
TEST_F(AgentModeState, TheExecutorPromptShowsTheCurrentPhase) {
    init_agent_mode("Compare prices", "Act as a buyer.");
    const std::string without_phase = get_executor_system_prompt("Compare prices");
    EXPECT_NE(without_phase.find("# USER'S OBJECTIVE\nCompare prices\n\n"), std::string::npos);
    EXPECT_NE(without_phase.find("\nAct as a buyer.\n\n"), std::string::npos);
    EXPECT_EQ(without_phase.find("# CURRENT PHASE"), std::string::npos);

    install({.name = "Research", .goal = "Find 5", .steps = {"Search", "Save"}});
    const std::string with_phase = get_executor_system_prompt("Compare prices");
    EXPECT_NE(with_phase.find("# CURRENT PHASE: Research\n\n# PHASE GOAL\nFind 5\n"), std::string::npos);
    EXPECT_NE(with_phase.find("# STEPS TO EXECUTE\n1. Search\n2. Save\n\n"), std::string::npos);
    EXPECT_EQ(with_phase.find("# WHAT COMES NEXT"), std::string::npos) << "an empty hint is not passed";
}

}  // namespace
