// Following up a finished run through the command surface: a planned
// continuation on the simulated browser against a loopback model, its refusals
// and failures, and quick replies stored as steps.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/run_records.hpp"
#include "support/accessibility_state_reset.hpp"
#include "support/event_recorder.hpp"
#include "support/manual_clock.hpp"
#include "support/routed_claude.hpp"
#include "support/run_state_reset.hpp"
#include "support/scoped_desktop.hpp"
#include "support/sign_up_model.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "run_commands_fixture.hpp"
#include "test_app.hpp"

namespace {

using json = nlohmann::json;
using engine::automation_agent_engine::RUN_SLOT;
using test_support::kContinuationPlannerPrompt;
using test_support::kNoSystemPrompt;
using test_support::kSyntheticExecutorPrompt;
namespace records = repository::run_records;

// Each test starts from a saved sign-up automation and one open run of it; model, events and
// desktop come from RunCommandsTest.
class ContinuationCommands : public commands_test::RunCommandsTest<test_support::RoutedClaude> {
protected:
    void SetUp() override {
        RunCommandsTest::SetUp();
        automation_id = save_sign_up_automation();
        ASSERT_NE(automation_id, 0);
        run_id = records::open_execution_run(app.context, automation_id, std::nullopt).value();
    }
    // A finished run of `steps` steps whose working memory was `clipboard`.
    void finish_run(int steps, std::string_view clipboard) {
        // Steps are numbered from 0, so a run of n steps holds numbers 0 to n-1 and a follow-up
        // request is stored as step n.
        for (int n = 0; n < steps; ++n)
            ASSERT_TRUE(records::record_action_step(app.context, run_id, n, "earlier step", std::nullopt));
        // The clipboard given at closing is the working memory a continuation restores, as the
        // closing prompt check shows.
        ASSERT_TRUE(records::close_execution_run(app.context, run_id, "completed", std::nullopt, clipboard));
        // This is the message that every failed or refused continuation must leave in place.
        ASSERT_TRUE(records::store_completion_message(app.context, run_id, "Signed up earlier."));
    }
    // Arguments that continue run_id of automation_id; tests change the prompt, the previous
    // message or the ids.
    json continuation(std::string prompt = "Press submit again please", std::string previous = "Signed up.") {
        return {{"automationId", automation_id},
                {"executionRunId", run_id},
                {"continuationPrompt", std::move(prompt)},
                {"previousObjective", "Sign up for the newsletter"},
                {"previousCompletionMessage", std::move(previous)},
                {"recentSteps", {"CLICK:3 - press Submit"}}};
    }
    commands_test::Answer call_continue(const json& args) {
        return app.call("continue_automation_task", args.dump());
    }
    // Reads the run row straight from the database, bypassing the commands.
    entity::automation_execution::AutomationExecutionRun row() {
        return app.state
            .db([&](SQLite::Database& db) {
                return repository::automation_execution_repository::get_execution_run_by_id(db, run_id);
            })
            .value()
            .value();
    }
    std::vector<entity::automation_execution::AutomationExecutionStep> steps() {
        return records::list_run_steps(app.context, run_id).value();
    }

    std::int64_t automation_id = 0;
    std::int64_t run_id = 0;
};

// Seven earlier steps and clipboard X. The planner names the plan "Press again", the executor
// clicks Submit and then completes, and the closing call answers. The command answers null at once
// and the run carries on in the background, so the test waits for the run slot to be free.
TEST_F(ContinuationCommands, AFinishedRunCarriesOnInItsOwnRow) {
    finish_run(7, "X");
    const std::size_t submit = test_support::submit_button_number();
    model.answer(kContinuationPlannerPrompt, {"NAME: Press again\n1. Press Submit"});
    model.answer(kSyntheticExecutorPrompt, {"CLICK:" + std::to_string(submit) + " || press Submit", "COMPLETE || done"});
    model.answer(kNoSystemPrompt, {"Pressed again."});

    auto answer = call_continue(continuation());
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text, "null");
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));

    // Playback status goes from planning at 0, to executing the plan's name at 5, to completed at
    // 100, and isPlaying is false only at the end.
    const auto statuses = events.named("playback_status");
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses.front().payload.dump(),
              R"({"isPlaying":true,"progress":0,"statusMessage":"Planning continuation..."})");
    EXPECT_EQ(statuses[1].payload.dump(), R"({"isPlaying":true,"progress":5,"statusMessage":"Executing: Press again"})");
    EXPECT_EQ(statuses.back().payload.dump(),
              R"({"isPlaying":false,"progress":100,"statusMessage":"Continuation completed successfully"})");
    // Every event carries isContinuation true and the continued run's id; completion also reports
    // the clipboard restored from the earlier run.
    EXPECT_EQ(events.named("automation_started").at(0).payload,
              (json{{"automationId", automation_id},
                    {"automationName", "Sign up"},
                    {"execution_run_id", run_id},
                    {"isContinuation", true}}));
    EXPECT_EQ(events.named("execution_progress").at(0).payload,
              (json{{"automationId", automation_id},
                    {"executionRunId", run_id},
                    {"progress", 0},
                    {"statusMessage", "Continuing previous task..."},
                    {"isContinuation", true}}));
    EXPECT_EQ(events.named("automation_completed").at(0).payload,
              (json{{"automationId", automation_id},
                    {"executionRunId", run_id},
                    {"success", true},
                    {"isContinuation", true},
                    {"clipboard", "X"}}));

    // The earlier steps keep numbers 0 to 6. The follow-up request is step 7, a user_prompt whose
    // explanation is the prompt, and the first new action is step 8.
    const auto all = steps();
    ASSERT_GE(all.size(), 9u);
    EXPECT_EQ(all[7].step_number, 7);
    EXPECT_EQ(all[7].step_type, "user_prompt");
    EXPECT_EQ(all[7].explanation, "Press submit again please");
    EXPECT_EQ(all[8].step_number, 8) << "the first new step follows the follow-up request";
    EXPECT_EQ(all[8].step_type, "action");
    // The simulated desktop saw exactly one press of Submit.
    EXPECT_EQ(std::ranges::count((*desktop)->log(), "action AXPress submit ok"), 1);
    EXPECT_EQ(row().status, "completed");
    EXPECT_EQ(row().completion_message, "Pressed again.");

    // The planner was asked with max_tokens 1500. The executor's system text joins the previous
    // message with the new goal and holds the plan's step, and the closing request carries the
    // restored memory X.
    const auto planned = model.asked(kContinuationPlannerPrompt).at(0);
    EXPECT_EQ(planned.max_tokens, 1500);
    const auto executor = model.asked(kSyntheticExecutorPrompt).at(0);
    EXPECT_NE(executor.system.find("Previously: Signed up. New goal: Press submit again please"), std::string::npos);
    EXPECT_NE(executor.system.find("1. Press Submit"), std::string::npos);
    const auto closing = model.asked(kNoSystemPrompt).at(0);
    EXPECT_NE(closing.user.find("X"), std::string::npos) << "the memory restored from the clipboard";
}

TEST_F(ContinuationCommands, ALongPreviousMessageIsCutOnACharacterBoundary) {
    finish_run(1, "");
    model.answer(kContinuationPlannerPrompt, {"NAME: N\n1. Wait"});
    model.answer(kSyntheticExecutorPrompt, {"COMPLETE || done"});
    model.answer(kNoSystemPrompt, {"Done."});
    // 299 bytes, then a two-byte character across the 300th byte.
    const std::string previous = std::string(299, 'p') + "é" + std::string(699, 'q');
    ASSERT_TRUE(call_continue(continuation("go on", previous)).ok);
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));

    const auto executor = model.asked(kSyntheticExecutorPrompt).at(0);
    // The excerpt ends with the 299 p's and then "...": a cut at 300 bytes would split the é, so
    // the é and everything after it are dropped, and the text stays valid UTF-8.
    EXPECT_NE(executor.system.find("Previously: " + std::string(299, 'p') + "... New goal: go on"), std::string::npos);
}

// Each case fails before the run starts. Afterwards the row is still completed with its old
// message, the three steps are unchanged and the slot is free; planner_calls tells whether the
// failure came before or after the planner was asked.
TEST_F(ContinuationCommands, FailuresBeforeTheRunLeaveTheRowAsItWas) {
    finish_run(3, "X");
    const struct {
        std::string name;
        std::function<void()> arrange;
        std::string error;
        std::size_t planner_calls;  // made by this case
    } cases[] = {
        {"proxy without a user", [&] { app.set("api_choice", "proxy"); },
         "User not authenticated - please login first", 0},
        {"the planner fails",
         [&] {
             app.choose_claude();
             // A 400 status from the model makes the planner fail, so the error carries only the
             // plan prefix.
             model.answer_each(kContinuationPlannerPrompt, {{.status = 400}});
         },
         "Failed to generate continuation plan: ", 1},
        // Any other letter case is an unknown choice: the Claude service with its own key.
        {"Grok in capitals", [&] { app.set("api_choice", "Grok"); }, "Failed to generate continuation plan: ", 1},
        {"the follow-up cannot be stored",
         [&] {
             app.choose_claude();
             model.answer(kContinuationPlannerPrompt, {"NAME: N\n1. A"});
             // The trigger refuses storing the follow-up step after the planner has answered, so
             // the plan is asked for but nothing is written; as the last case, it is not dropped.
             app.exec("CREATE TRIGGER refuse BEFORE INSERT ON automation_execution_steps BEGIN "
                      "SELECT RAISE(ABORT, 'refused'); END;");
         },
         "Failed to store continuation prompt: refused", 1},
    };
    for (const auto& c : cases) {
        c.arrange();
        const auto asked_before = model.asked(kContinuationPlannerPrompt).size();
        auto answer = call_continue(continuation());
        ASSERT_FALSE(answer.ok) << c.name;
        EXPECT_TRUE(answer.text.starts_with(c.error)) << c.name << ": " << answer.text;
        EXPECT_EQ(model.asked(kContinuationPlannerPrompt).size(), asked_before + c.planner_calls) << c.name;
        EXPECT_EQ(row().status, "completed") << c.name;
        EXPECT_EQ(row().completion_message, "Signed up earlier.") << c.name;
        EXPECT_EQ(steps().size(), 3u) << c.name;
        EXPECT_FALSE(RUN_SLOT().held());
    }
}

// Holding the run slot stands for a run in progress. The continuation is refused with the shared
// text, sends no events and leaves the row as it was, and the lease is given back so the slot is
// free when the test ends.
TEST_F(ContinuationCommands, RefusedWhileARunIsOn) {
    finish_run(2, "X");
    auto lease = RUN_SLOT().take();
    ASSERT_TRUE(lease.has_value());
    auto answer = call_continue(continuation());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, engine::automation_agent_engine::kRunInProgressText);
    EXPECT_TRUE(events.all().empty());
    EXPECT_EQ(row().status, "completed");
    std::move(*lease).give_back({});
}

// Only a run of the named automation continues; anything else is refused before
// the planner is asked or the row is touched, in plain words.
TEST_F(ContinuationCommands, ARunOfAnotherAutomationOrNoRunIsRefusedPlainly) {
    // A second automation with its own closed run gives both kinds of mismatch: a run asked for
    // under the wrong automation, in either direction.
    finish_run(2, "X");
    const std::int64_t other = save_sign_up_automation();
    ASSERT_NE(other, automation_id);
    const std::int64_t other_run = records::open_execution_run(app.context, other, std::nullopt).value();
    ASSERT_TRUE(records::close_execution_run(app.context, other_run, "completed", std::nullopt, ""));
    const struct {
        std::int64_t automation, run;
        std::string error;
    } cases[] = {
        {automation_id, 999, "Execution run 999 not found"},
        {other, run_id, fmt::format("Execution run {} belongs to another automation ({}), not to {}", run_id,
                                    automation_id, other)},
        {automation_id, other_run, fmt::format("Execution run {} belongs to another automation ({}), not to {}",
                                               other_run, other, automation_id)},
    };
    // The messages name the run, then its owning automation, then the automation that was asked;
    // an unknown run is simply not found.
    for (const auto& c : cases) {
        json args = continuation();
        args["automationId"] = c.automation;
        args["executionRunId"] = c.run;
        auto answer = call_continue(args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, c.error);
    }
    // Each refusal comes before the planner is asked and before any event, and it leaves the row
    // completed with its two steps.
    EXPECT_TRUE(model.asked(kContinuationPlannerPrompt).empty());
    EXPECT_TRUE(events.all().empty());
    EXPECT_EQ(row().status, "completed");
    EXPECT_EQ(steps().size(), 2u);
    EXPECT_FALSE(RUN_SLOT().held());
}

// Each reply lands right after its question in the run's step list.
TEST_F(ContinuationCommands, QuickRepliesAreNumberedAfterTheRunsSteps) {
    // Five steps are numbered 0 to 4. Each saved reply adds a user_prompt step for the question
    // and a quick_reply step for the answer, so two replies give steps 5 to 8 and nine in all.
    finish_run(5, "X");
    for (const auto& [question, reply] : {std::pair{"Which plan?", "The free one."}, {"Why?", "It was enough."}}) {
        auto answer = app.call("save_continuation_quick_reply",
                               json{{"executionRunId", run_id}, {"userPrompt", question}, {"assistantReply", reply}}.dump());
        ASSERT_TRUE(answer.ok) << answer.text;
    }
    const auto all = steps();
    ASSERT_EQ(all.size(), 9u);
    std::vector<std::pair<std::int32_t, std::string>> added;
    for (std::size_t i = 5; i < all.size(); ++i) added.emplace_back(all[i].step_number, all[i].step_type);
    EXPECT_EQ(added, (std::vector<std::pair<std::int32_t, std::string>>{
                         {5, "user_prompt"}, {6, "quick_reply"}, {7, "user_prompt"}, {8, "quick_reply"}}));
    // A quick_reply step keeps the assistant's reply as its explanation. The run stays completed,
    // and no events are sent.
    EXPECT_EQ(all[6].explanation, "The free one.");
    EXPECT_EQ(all[8].explanation, "It was enough.");
    EXPECT_EQ(row().status, "completed");
    EXPECT_TRUE(events.all().empty());
}

}  // namespace
