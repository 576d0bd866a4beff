// With task data kept, a completed run stores its closing message before the
// data extraction asks its model (agent mode its status "completed" with it); a
// stop during the extraction only cuts the extraction short, and the run stays
// completed with its message. Played through the commands, in both modes,
// against a loopback model whose extraction answer is held.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "engine/automation_agent_engine/run_slot.hpp"
#include "run_commands_fixture.hpp"
#include "support/routed_claude.hpp"

namespace {

using json = nlohmann::json;
using engine::automation_agent_engine::RUN_SLOT;
using test_support::kExecutorPrompt;
using test_support::kNoSystemPrompt;
using test_support::kPlannerPrompt;
using test_support::kRecordedExecutorPrompt;
using test_support::RoutedAnswer;

struct Mode {
    std::string name;
    bool agent_mode = false;
    std::string status_during_extraction;  // the step loop closes a standard run after it
};

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

class ClosingMessageOrder : public commands_test::RunCommandsTest<test_support::RoutedClaude>,
                            public testing::WithParamInterface<Mode> {};

TEST_P(ClosingMessageOrder, TheMessageIsStoredFirstAndAStopDuringTheExtractionKeepsTheRunCompleted) {
    app.set("store_task_data", "true");
    // Something worth extracting.
    const std::string save = "MEMORY_SAVE:The newsletter costs 42 euros a year || keep the price";
    if (GetParam().agent_mode) {
        model.answer(kPlannerPrompt, {"PHASE 1: Open\n1. Open the page", "COMPLETE: opened"});
        model.answer(kExecutorPrompt, {save, "PLAN || Phase Complete || done"});
    } else {
        model.answer(kRecordedExecutorPrompt, {save, "COMPLETE || done"});
    }
    // The closing message, then the extraction, which waits.
    model.answer_each(kNoSystemPrompt, {{.text = "Signed up."}, {.text = "(held)", .held = true}});
    const auto automation_id = save_sign_up_automation();

    ASSERT_TRUE(app.call("play_automation",
                         json{{"automationId", automation_id}, {"agentMode", GetParam().agent_mode}}.dump())
                    .ok);
    ASSERT_TRUE(model.wait_for(kNoSystemPrompt, 2));
    EXPECT_NE(model.asked(kNoSystemPrompt).at(1).user, model.asked(kNoSystemPrompt).at(0).user)
        << "the second call is the extraction";
    const auto during = runs().at(0).run;
    EXPECT_EQ(during.completion_message, "Signed up.") << "stored before the extraction started";
    EXPECT_EQ(during.status, GetParam().status_during_extraction);

    ASSERT_TRUE(app.call("stop_automation").ok);
    // Well below the 10 s the model holds its answer: the stop ended the extraction.
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));

    const auto after = runs().at(0).run;
    EXPECT_EQ(after.status, "completed");
    EXPECT_EQ(after.completion_message, "Signed up.");
    const auto messages = events.named("automation_completion_message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].payload.at("message"), "Signed up.");
}

INSTANTIATE_TEST_SUITE_P(Modes, ClosingMessageOrder,
                         testing::Values(Mode{"standard", false, "running"}, Mode{"agent", true, "completed"}),
                         [](const testing::TestParamInfo<Mode>& info) { return info.param.name; });

}  // namespace
