// The agent-mode executor loop on the step loop's bench: the simulated browser,
// the loopback model answering the executor, a store in a temporary folder and
// a test clock the test moves; the first phase stored as the run entry stores it.
#include "engine/automation_agent_engine/agent_mode_loop.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "engine/agent_mode_engine/agent_mode_state.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "step_loop_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/temp_run_log.hpp"

namespace {

using namespace engine::automation_agent_engine;

class AgentModeExecutorLoop : public step_loop_test::StepLoop {
protected:
    void install_agent_run() {
        install_run();
        std::lock_guard lock(engine::agent_mode_engine::CURRENT_PHASE().mutex);
        engine::agent_mode_engine::CURRENT_PHASE().value = engine::agent_mode_engine::AgentPhase{
            .name = "Open", .goal = "Open the page", .steps = {"Open the page"}};
    }
    engine::types::ExecutionState execution() {
        std::lock_guard lock(AUTOMATION_STATE().mutex);
        return *AUTOMATION_STATE().value;
    }
};

// A stop during a WAIT ends the run, and the step says how long it waited: in
// its row (still "completed", as the wait itself went well) and in the run log.
// The step keeps its one event.
TEST_F(AgentModeExecutorLoop, AStopDuringAWaitReportsTheTimeWaited) {
    install_agent_run();
    replies = {"WAIT:300 || let the page load"};
    test_support::TempRunLog run_log(7, "Sign up");
    ASSERT_TRUE(run_log.opened());
    core::Result<AgentRunEnd> ended = core::fail("not ended");
    stop_during_the_first_action(
        [&](const engine::RunContext& context) {
            ended = execute_agent_mode_loop(context, execution(), "Sign up for the newsletter");
        },
        std::chrono::milliseconds(7500));
    ASSERT_TRUE(ended.has_value()) << ended.error();
    EXPECT_EQ(*ended, AgentRunEnd::Stopped);
    engine::automation_log::close_automation_log_file();

    const std::string waited = "Waited 7s of 300s before a stop";
    const auto rows = steps();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].explanation, "let the page load");
    EXPECT_EQ(rows[0].status, "completed");
    EXPECT_EQ(rows[0].error_message, waited);
    const auto step_events = named("automation_step");
    ASSERT_EQ(step_events.size(), 1u);
    EXPECT_EQ(step_events[0].payload.at("explanation"), "let the page load");
    EXPECT_NE(test_support::read_file(run_log.path()).find(waited), std::string::npos);
    EXPECT_EQ(run_row().status, "stopped");
}

}  // namespace
