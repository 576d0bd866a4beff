// A stop wherever a run waits for a model: the run is stored "stopped", what is
// sent after the stop never announces a completion, and the run's outcome (what
// vestrel-invoke's exit code follows) is no error. Played through the commands
// against a loopback model whose answer at the stop point is held.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <nlohmann/json.hpp>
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

// How the re-planner's system prompt begins.
constexpr std::string_view kReplannerPrompt = "You are an expert agent script writer";

// The replies, in order, that the routed model gives one caller, where a caller is known by how
// its system prompt begins.
struct Answers {
    std::string_view caller;
    std::vector<RoutedAnswer> answers;
};

struct StopPoint {
    std::string name;
    bool agent_mode = false;
    bool store_task_data = false;
    std::vector<Answers> model;
    // The stop comes once this caller has asked (its answer is held).
    std::string_view held_caller;
    // The step the stop cut off, when one was written.
    std::optional<std::string> cut_step_error;
};

// gtest prints a parameter through PrintTo, so failures show the row's name and not its raw bytes.
void PrintTo(const StopPoint& point, std::ostream* out) { *out << point.name; }

// An answer the model holds back: the run waits at this call until it is stopped.
RoutedAnswer held() { return {.text = "(held)", .held = true}; }

const std::string kPhase = "PHASE 1: Open\n1. Open the page";
// An executor reply that saves a memory before completing; it is used only in a row that turns
// store_task_data on.
const std::string kMemorySave = "MEMORY_SAVE:The newsletter costs 42 euros a year || keep the price";

// Each row scripts every caller up to the one whose answer is held. Rows with cut_step_error
// expect the last stored step to be failed with that text; the other rows check no step.
const StopPoint kStopPoints[] = {
    {.name = "decision",
     .model = {{kRecordedExecutorPrompt, {held()}}},
     .held_caller = kRecordedExecutorPrompt},
    {.name = "replan",
     .model = {{kRecordedExecutorPrompt, {{"STUCK || the form is gone"}}}, {kReplannerPrompt, {held()}}},
     .held_caller = kReplannerPrompt,
     .cut_step_error = "Run stopped before this step finished"},
    {.name = "closing_message",
     .model = {{kRecordedExecutorPrompt, {{"COMPLETE || done"}}}, {kNoSystemPrompt, {held()}}},
     .held_caller = kNoSystemPrompt,
     .cut_step_error = "Run stopped before this step finished"},
    {.name = "closing_message_before_extraction",
     .store_task_data = true,
     .model = {{kRecordedExecutorPrompt, {{kMemorySave}, {"COMPLETE || done"}}}, {kNoSystemPrompt, {held()}}},
     .held_caller = kNoSystemPrompt,
     .cut_step_error = "Run stopped before this step finished"},
    {.name = "agent_planner", .agent_mode = true, .model = {{kPlannerPrompt, {held()}}}, .held_caller = kPlannerPrompt},
    {.name = "agent_closing_message",
     .agent_mode = true,
     .model = {{kPlannerPrompt, {{kPhase}, {"COMPLETE: opened"}}},
               {kExecutorPrompt, {{"PLAN || Phase Complete || done"}}},
               {kNoSystemPrompt, {held()}}},
     .held_caller = kNoSystemPrompt},
    {.name = "agent_closing_message_before_extraction",
     .agent_mode = true,
     .store_task_data = true,
     .model = {{kPlannerPrompt, {{kPhase}, {"COMPLETE: opened"}}},
               {kExecutorPrompt, {{"PLAN || Phase Complete || done"}}},
               {kNoSystemPrompt, {held()}}},
     .held_caller = kNoSystemPrompt},
};

class RunStopPoints : public commands_test::RunCommandsTest<test_support::RoutedClaude>,
                      public testing::WithParamInterface<StopPoint> {};

// The plan stored before the run must survive the stop, and events sent after the stop may
// announce no completion or failure.
TEST_P(RunStopPoints, AStopEndsTheRunStoppedAndNothingCallsItCompleted) {
    const StopPoint& point = GetParam();
    if (point.store_task_data) app.set("store_task_data", "true");
    // Registers each caller's scripted answers on the routed model before the play starts.
    for (const auto& [caller, answers] : point.model) model.answer_each(caller, answers);
    const auto automation_id = save_sign_up_automation();
    // COALESCE turns a missing description into "", so the value read before and after the run
    // compares as a string.
    const auto description = [&] {
        return app.state.db([&](SQLite::Database& db) {
                   return db.execAndGet("SELECT COALESCE(nl_description, '') FROM automations WHERE id = " +
                                        std::to_string(automation_id))
                       .getString();
               })
            .value();
    };
    const std::string plan = description();

    ASSERT_TRUE(app.call("play_automation", json{{"automationId", automation_id}, {"agentMode", point.agent_mode}}.dump()).ok);
    // Once the held caller has asked, the run is waiting at the stop point, and the stop reaches
    // it there.
    ASSERT_TRUE(model.wait_for(point.held_caller, 1));
    // The index of the first event sent after the stop; only events from here on are checked.
    const auto before_stop = events.all().size();
    ASSERT_TRUE(app.call("stop_automation").ok);
    // Well below the 10 s the model holds its answer: the stop ended the wait.
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));

    const auto finished = RUN_SLOT().last_finished();
    ASSERT_TRUE(finished.has_value());
    // An outcome holding a value means the stop finished without an error; on failure the error
    // text is printed.
    EXPECT_TRUE(finished->outcome.has_value()) << "a stop is no failure: " << finished->outcome.error();
    const auto all = events.all();
    ASSERT_LT(before_stop, all.size());
    const json stopped_status{{"isPlaying", false}, {"progress", 0.0}, {"statusMessage", "Automation stopped"}};
    std::size_t stopped_statuses = 0;
    for (auto e = all.begin() + static_cast<std::ptrdiff_t>(before_stop); e != all.end(); ++e) {
        EXPECT_NE(e->name, "automation_completion_message");
        EXPECT_NE(e->name, "automation_failed");
        EXPECT_EQ(e->payload.dump().find("completed successfully"), std::string::npos) << e->name << e->payload;
        if (e->name == "playback_status" && e->payload == stopped_status) ++stopped_statuses;
    }
    // The stopped status appears exactly twice: once from the stop command and once from the run's
    // own end.
    EXPECT_EQ(stopped_statuses, 2u) << "the stop command's, then the run's own end says the same";

    const auto recorded = runs();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].run.status, "stopped");
    EXPECT_FALSE(recorded[0].run.completion_message.has_value());
    // The description must still equal what it was before play, so a plan made after the stop is
    // not kept.
    EXPECT_EQ(description(), plan) << "a plan after the stop is not kept";
    if (point.cut_step_error) {
        const auto& steps = recorded[0].steps;
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back().status, "failed");
        EXPECT_EQ(steps.back().error_message, point.cut_step_error);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RunStopPoints, testing::ValuesIn(kStopPoints),
                         [](const testing::TestParamInfo<StopPoint>& info) { return info.param.name; });

}  // namespace
