// Moving the executor onto a new phase, and the note of what an action visibly changed.
#include "engine/automation_agent_engine/phase_transition.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "engine/agent_mode_engine/agent_mode_state.hpp"
#include "engine/agent_mode_engine/plan_loop.hpp"
#include "engine/usage_tracker.hpp"
#include "support/run_state_reset.hpp"

namespace {

using namespace engine::automation_agent_engine;
using engine::types::ActionType;
using engine::types::AgentAction;
using engine::types::AppState;
using Parameters = std::map<std::string, std::string>;

// Builds an observed state with the given front application and `elements` identical element
// strings; only the element count matters to the note.
AppState observed(std::optional<std::string> app, std::size_t elements) {
    AppState state;
    state.active_app = std::move(app);
    state.elements.assign(elements, "T:Button | L:x");
    return state;
}

// Each case gives an action, the state after it and the app and element count before it, and
// expects the exact note or no note.
TEST(Verification, SaysWhatTheActionVisiblyChanged) {
    const struct {
        std::string name;
        AgentAction action;
        AppState after;
        std::string app_before;
        std::int32_t elements_before;
        std::optional<std::string> note;
    } cases[] = {
        {"six more elements", {ActionType::WaitTime}, observed("Mail", 46), "Mail", 40,
         "UI expanded: 6 new elements visible"},
        {"five more elements are not worth a word", {ActionType::WaitTime}, observed("Mail", 45), "Mail", 40,
         std::nullopt},
        {"ten fewer", {ActionType::WaitTime}, observed("Mail", 30), "Mail", 40, "UI simplified: 10 fewer elements"},
        {"a click that switched the application", {ActionType::ClickElement}, observed("Notes", 40), "Mail", 40,
         "App changed to: Notes; Click executed"},
        {"an unnamed application is no switch", {ActionType::TypeText}, observed(std::nullopt, 40), "Mail", 40,
         "Text typed"},
        {"a launch in other letter case", {ActionType::LaunchApp, "notes"}, observed("Notes", 40), "Notes", 40,
         "notes launched successfully"},
        {"a launch that is not in front", {ActionType::LaunchApp, "Calendar"}, observed("Notes", 40), "Notes", 40,
         std::nullopt},
        {"a key", {ActionType::PressKey, {}, {}, Parameters{{"key", "cmd+l"}}}, observed("Mail", 40), "Mail", 40,
         "Pressed cmd+l"},
        {"a key without its name", {ActionType::PressKey}, observed("Mail", 40), "Mail", 40, std::nullopt},
        {"a navigation", {ActionType::NavigateURL}, observed("Mail", 40), "Mail", 40, "URL navigation initiated"},
    };
    // The case name is streamed so a failure shows which case it was.
    for (const auto& c : cases)
        EXPECT_EQ(generate_verification_message(c.action, c.after, c.app_before, c.elements_before), c.note)
            << c.name;
}

// Run state is reset on both sides. TearDown also drops the model session, since one test installs
// it and it lives outside the run state.
class PhaseTransition : public ::testing::Test {
protected:
    void SetUp() override { test_support::reset_run_state(); }
    // The session is released under its own mutex, then the run state is reset.
    void TearDown() override {
        {
            auto& slot = engine::usage_tracker::LLM_SESSION();
            std::lock_guard lock(slot.mutex);
            slot.session.reset();
        }
        test_support::reset_run_state();
    }
};

TEST_F(PhaseTransition, InstallsThePhasePromptAndForgetsEarlierPlanCalls) {
    {
        std::lock_guard lock(engine::agent_mode_engine::CURRENT_PHASE().mutex);
        engine::agent_mode_engine::CURRENT_PHASE().value =
            engine::agent_mode_engine::AgentPhase{.name = "Compare", .phase_number = 2, .goal = "Compare prices",
                                                  .steps = {"Read the first price"}};
    }
    {
        auto& slot = engine::usage_tracker::LLM_SESSION();
        std::lock_guard lock(slot.mutex);
        // A session with a stale system prompt; the transition must replace that prompt.
        slot.session.emplace("s", "old prompt", "go");
    }
    (void)engine::agent_mode_engine::track_plan_call("the page will not load", "nothing yet");

    // The phase number, name and goal come from the arguments; the steps are numbered from 1 in
    // the acknowledgement.
    const auto ack = apply_phase_transition_ack("Find a desk", 2, "Compare", "Compare prices",
                                                {"Read the first price", "Read the second price"});
    EXPECT_EQ(ack,
              "Orchestrator response received — advancing to next phase.\n\nPhase 2: Compare\nGoal: Compare "
              "prices\nSteps:\n  1. Read the first price\n  2. Read the second price\n\nBegin executing step 1 "
              "now. Do NOT call PLAN again — the orchestrator has already provided this plan.");
    {
        auto& slot = engine::usage_tracker::LLM_SESSION();
        std::lock_guard lock(slot.mutex);
        // After the transition the prompt holds the new goal and nothing of the old prompt.
        const auto prompt = slot.session->system_prompt().value();
        EXPECT_NE(prompt.find("Compare prices"), std::string::npos);
        EXPECT_EQ(prompt.find("old prompt"), std::string::npos);
    }
    // The plan call tracked before the transition has been dropped from the history.
    std::lock_guard lock(engine::agent_mode_engine::PLAN_CALL_HISTORY().mutex);
    EXPECT_TRUE(engine::agent_mode_engine::PLAN_CALL_HISTORY().value.empty());
}

// Covers an empty step list and the case where no model session exists at all.
TEST_F(PhaseTransition, APhaseWithoutStepsAndNoConversation) {
    (void)engine::agent_mode_engine::track_plan_call("stuck", "none");
    const auto ack = apply_phase_transition_ack("Find a desk", 3, "Wrap up", "Finish", {});
    // An empty step list is written as "(no steps provided)" rather than left blank.
    EXPECT_NE(ack.find("Steps:\n  (no steps provided)\n\n"), std::string::npos) << ack;
    std::lock_guard lock(engine::agent_mode_engine::PLAN_CALL_HISTORY().mutex);
    EXPECT_TRUE(engine::agent_mode_engine::PLAN_CALL_HISTORY().value.empty());
}

}  // namespace
