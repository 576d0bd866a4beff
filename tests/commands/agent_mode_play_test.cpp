// An agent-mode run played through the command surface, on the simulated
// browser, against a loopback model that answers the planner, the executor and
// the closing message by their system prompts.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <nlohmann/json.hpp>

#include "engine/agent_mode_engine/agent_mode_state.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/controls.hpp"
#include "engine/memory_manager/memory_manager.hpp"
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
using test_support::kExecutorPrompt;
using test_support::kNoSystemPrompt;
using test_support::kPlannerPrompt;

// RunCommandsTest supplies app, model, events, desktop, clock and runs(); each test here starts
// with one agent-mode automation named "Open", created through the command surface.
class AgentModePlay : public commands_test::RunCommandsTest<test_support::RoutedClaude> {
protected:
    void SetUp() override {
        RunCommandsTest::SetUp();
        auto created = app.call("create_agent_mode_automation", R"({"objective": "Open the page", "name": "Open"})");
        ASSERT_TRUE(created.ok) << created.text;
        // play() sends this id; if creation failed the ASSERT has already stopped the test before
        // its body runs.
        automation_id = json::parse(created.text).at("automation_id").get<std::int64_t>();
    }
    // The display number of the Submit button, as the executor sees it.

    commands_test::Answer play() {
        // agentMode true sends the run through the planner and executor; the call returns once the
        // run is launched, and the run continues in the background holding RUN_SLOT until it ends.
        return app.call("play_automation", json{{"automationId", automation_id}, {"agentMode", true}}.dump());
    }
    std::string text(const std::string& sql) {
        // Reads a single value from the app's database; value() throws if the database could not
        // be reached, which fails the test.
        return app.state.db([&](SQLite::Database& db) { return db.execAndGet(sql).getString(); }).value();
    }

    // Waits in real time for the `count`-th event of that name.
    bool wait_for_event(const std::string& name, std::size_t count = 1) {
        // Polls 1000 times at 10 ms, giving up after about ten seconds of wall time, independent
        // of the fixture's clock.
        for (int i = 0; i < 1000; ++i) {
            if (events.named(name).size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void play_to_the_end() {
        auto answer = play();
        ASSERT_TRUE(answer.ok) << answer.text;
        // A free slot means the background run has ended and written its rows and events, so the
        // checks that follow see a finished run.
        ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));
    }

    std::int64_t automation_id = 0;
};

TEST_F(AgentModePlay, APlannedRunFromPlayToItsClosingEvents) {
    // The executor names on-screen elements by number, so the CLICK reply is built from the Submit
    // button's current number.
    const std::size_t submit = test_support::submit_button_number();
    // Each system prompt has its own queue of replies: the planner plans one phase and, when
    // consulted again, declares completion; the executor clicks and then reports the phase
    // complete; the call with no system prompt writes the closing message.
    model.answer(kPlannerPrompt, {"PHASE 1: Open\n1. Open the page", "COMPLETE: opened"});
    model.answer(kExecutorPrompt, {"CLICK:" + std::to_string(submit) + " || open", "PLAN || Phase Complete || done"});
    model.answer(kNoSystemPrompt, {"The page is open."});

    auto answer = play();
    ASSERT_TRUE(answer.ok) << answer.text;
    // play_automation answers JSON null at once; everything after that arrives as events.
    EXPECT_EQ(answer.text, "null");
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));

    // The click reached the simulated desktop exactly once.
    EXPECT_EQ(std::ranges::count((*desktop)->log(), "action AXPress submit ok"), 1);
    // The outer playback_status pair brackets the engine's own events, which come in this exact
    // order.
    EXPECT_EQ(events.names(),
              (std::vector<std::string>{"playback_status", "automation_started", "agent_mode_started",
                                        "agent_phase_started", "automation_step", "agent_phase_progress",
                                        "agent_phase_completed", "automation_completion_message",
                                        "agent_mode_completed", "automation_stopped", "playback_status"}));
    EXPECT_EQ(events.all().front().payload.dump(),
              R"({"agentMode":true,"isPlaying":true,"progress":0,"statusMessage":"Starting agent mode automation..."})");
    EXPECT_EQ(events.all().back().payload.dump(),
              R"({"agentMode":true,"isPlaying":false,"progress":100,"statusMessage":"Automation completed successfully"})");
    EXPECT_EQ(events.named("automation_started").at(0).payload,
              (json{{"automationId", automation_id}, {"automationName", "Open"}, {"agentMode", true}}));
    EXPECT_EQ(events.named("automation_step").at(0).payload,
              (json{{"automationId", automation_id}, {"explanation", "open"}, {"agentMode", true}, {"phaseName", "Open"}}));
    EXPECT_EQ(events.named("agent_phase_progress").at(0).payload,
              (json{{"phaseName", "Open"}, {"progress", "Phase Complete"}, {"reason", "done"}}));
    // phaseHistory holds one entry for the single phase "Open".
    EXPECT_EQ(events.named("agent_mode_completed").at(0).payload.at("phaseHistory"), json::parse(R"([["Open",1,true]])"));
    const auto stopped = events.named("automation_stopped").at(0).payload;
    EXPECT_EQ(stopped.at("agentMode"), true);

    const auto recorded = runs();
    ASSERT_EQ(recorded.size(), 1u);
    const auto& row = recorded[0].run;
    EXPECT_EQ(row.status, "completed");
    EXPECT_EQ(row.completion_message, "The page is open.");
    // The clipboard text in the engine's stop event is the same text stored on the run row.
    EXPECT_EQ(row.clipboard, stopped.at("clipboard").get<std::string>());
    const auto& steps = recorded[0].steps;
    // Two step rows: the click as step 0 and the completion as step 2; number 1 has no row of its
    // own.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].step_number, 0);
    EXPECT_EQ(steps[0].step_type, "action");
    EXPECT_EQ(steps[0].status, "completed");
    EXPECT_EQ(steps[1].step_number, 2);
    EXPECT_EQ(steps[1].step_type, "completion");
    EXPECT_EQ(steps[1].explanation, "opened");

    EXPECT_EQ(text("SELECT status FROM usage_sessions"), "completed");
    // No phase snapshot outlives the run.
    EXPECT_FALSE(engine::agent_mode_engine::get_current_phase_snapshot());
    EXPECT_EQ(model.asked(kNoSystemPrompt).size(), 1u) << "the closing message only";
}

TEST_F(AgentModePlay, ADirectAnswerIsTheWholeRun) {
    // A DIRECT_RESPONSE from the planner is the whole run: the executor is never asked,
    // automation_completed with directResponse replaces the stop event, and the answer is stored
    // as one direct_response step.
    model.answer(kPlannerPrompt, {"DIRECT_RESPONSE: Hello! How can I help?"});

    ASSERT_TRUE(play().ok);
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));

    const auto completed = events.named("automation_completed");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].payload.at("directResponse"), true);
    EXPECT_EQ(completed[0].payload.at("completionMessage"), "Hello! How can I help?");
    EXPECT_TRUE(events.named("automation_stopped").empty());
    const auto recorded = runs();
    ASSERT_EQ(recorded.at(0).steps.size(), 1u);
    EXPECT_EQ(recorded[0].steps[0].step_type, "direct_response");
    EXPECT_EQ(recorded[0].steps[0].explanation, "Hello! How can I help?");
    EXPECT_EQ(recorded[0].run.status, "completed");
    EXPECT_EQ(text("SELECT status FROM usage_sessions"), "completed");
    EXPECT_TRUE(model.asked(kExecutorPrompt).empty());
}

TEST_F(AgentModePlay, EarlyEndingsCloseTheRunAndLeaveNoAgentState) {
    // Each case ends the run before any action; an empty run_status means no run row is expected
    // at all.
    const struct {
        std::string name;
        std::string planner_reply;
        std::string trigger;
        std::string error;
        std::string run_status;  // empty: no run row
    } cases[] = {
        {"complete first", "COMPLETE: nothing to do", "",
         "Orchestrator unexpectedly marked task as complete before execution: nothing to do", "failed"},
        {"unreadable plan", "I am not sure.", "", "Failed to parse orchestrator's plan", "failed"},
        {"usage session refused", "PHASE 1: Open\n1. Open the page",
         "CREATE TRIGGER refuse BEFORE INSERT ON usage_sessions BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         "Failed to create usage session: refused", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's rows and trigger, so runs().at(0) and the trigger belong to
        // this case only.
        app.exec("DELETE FROM automation_execution_steps; DELETE FROM automation_execution_runs; "
                 "DROP TRIGGER IF EXISTS refuse;");
        // The trigger aborts every insert into usage_sessions with "refused"; in that case the run
        // ends before any run row is written.
        if (!c.trigger.empty()) app.exec(c.trigger);
        test_support::RoutedClaude planner;
        planner.answer(kPlannerPrompt, {c.planner_reply});
        // Events accumulate across cases, so only those after this index belong to this case.
        const auto before = events.all().size();

        ASSERT_TRUE(play().ok);
        ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));

        const auto all = events.all();
        std::vector<test_support::RecordedEvent> seen(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        const auto status = std::ranges::find_if(seen, [](const auto& e) {
            return e.name == "playback_status" && e.payload.at("isPlaying") == false;
        });
        ASSERT_NE(status, seen.end());
        EXPECT_EQ(status->payload.at("statusMessage"), "Automation failed: " + c.error);
        const auto engine_stop = std::ranges::find_if(seen, [](const auto& e) {
            return e.name == "automation_stopped" && e.payload.contains("agentMode");
        });
        ASSERT_NE(engine_stop, seen.end()) << "the engine closes every run it announced";
        // The engine's own stop, the one carrying agentMode, must come before the failing
        // playback_status.
        EXPECT_LT(engine_stop - seen.begin(), status - seen.begin());
        if (c.run_status.empty())
            EXPECT_TRUE(runs().empty());
        else
            EXPECT_EQ(runs().at(0).run.status, c.run_status);
        EXPECT_FALSE(engine::agent_mode_engine::get_current_phase_snapshot());
        // The session id is read under its mutex because the run thread writes it; every early
        // ending must leave it cleared.
        std::lock_guard lock(engine::automation_agent_engine::CURRENT_USAGE_SESSION_ID().mutex);
        EXPECT_FALSE(engine::automation_agent_engine::CURRENT_USAGE_SESSION_ID().value);
    }
}

// A stop while the planner writes the first plan is a stop: the run ends
// "stopped" with the stop's events, never as a failure, and the run's outcome
// (what vestrel-invoke's exit code follows) is no error.
TEST_F(AgentModePlay, AStopDuringTheFirstPlanEndsTheRunAsStopped) {
    // held = true keeps the plan back, so the stop arrives while the first planner call is still
    // waiting.
    model.answer_each(kPlannerPrompt, {{.text = "PHASE 1: Open\n1. Open the page", .held = true}});
    ASSERT_TRUE(play().ok);
    ASSERT_TRUE(model.wait_for(kPlannerPrompt, 1));
    ASSERT_TRUE(app.call("stop_automation").ok);
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));
    // The slot frees while the reply is still held, so the stop does not wait for the planner;
    // release() then lets the held call return.
    model.release();

    const auto finished = RUN_SLOT().last_finished();
    ASSERT_TRUE(finished.has_value());
    // An outcome that holds a value means the run ended without an error; otherwise the error text
    // is printed.
    EXPECT_TRUE(finished->outcome.has_value()) << finished->outcome.error();
    const auto names = events.names();
    EXPECT_EQ(std::ranges::count(names, "automation_failed"), 0);
    const auto stopped = events.named("automation_stopped");
    // A stop gives two automation_stopped events: the stop command's with a null payload and the
    // engine's with agentMode.
    EXPECT_TRUE(std::ranges::any_of(stopped, [](const auto& e) { return e.payload.is_null(); }))
        << "the stop command's own event";
    EXPECT_TRUE(std::ranges::any_of(stopped, [](const auto& e) { return e.payload.contains("agentMode"); }))
        << "the engine's";
    const auto statuses = events.named("playback_status");
    EXPECT_EQ(statuses.back().payload.value("statusMessage", ""), "Automation stopped")
        << "the play run's closing status";
    const auto recorded = runs();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].run.status, "stopped");
    EXPECT_TRUE(recorded[0].steps.empty());
    EXPECT_TRUE(model.asked(kExecutorPrompt).empty());
}

TEST_F(AgentModePlay, FailingExecutorCallsAreRetriedThenPausedForTheUser) {
    // A reply with HTTP status 400 counts as a failed model call.
    const test_support::RoutedAnswer failing{.status = 400};
    // The same failure path runs twice, answered once with "retry" and once with text containing
    // STOP.
    for (const std::string answer : {"retry", "please STOP now"}) {
        SCOPED_TRACE(answer);
        // The checks in each pass read this pass's own RoutedClaude, so its asked() counts only
        // this pass's calls.
        test_support::RoutedClaude routed;
        routed.answer(kPlannerPrompt, {"PHASE 1: Open\n1. Open the page", "COMPLETE: opened"});
        // Three failing executor calls exhaust the retries and raise llm_error_pause; the fourth
        // reply is reached only after the user answers "retry".
        routed.answer_each(kExecutorPrompt, {failing, failing, failing, {.text = "PLAN || Phase Complete || done"}});
        routed.answer(kNoSystemPrompt, {"Opened."});
        const auto before = events.all().size();
        const auto started = clock->elapsed();

        ASSERT_TRUE(play().ok);
        // On the second pass the first pass's pause event is still recorded, so the wait is for
        // the second one.
        ASSERT_TRUE(wait_for_event("llm_error_pause", before == 0 ? 1 : 2));
        {
            std::lock_guard lock(engine::automation_agent_engine::USAGE_PAUSED().mutex);
            // The flag is read under its mutex while the run waits for the user.
            EXPECT_TRUE(engine::automation_agent_engine::USAGE_PAUSED().value) << "the pause is not billed";
        }
        const auto pause = events.named("llm_error_pause").back().payload;
        EXPECT_EQ(pause.at("retries"), 3);
        EXPECT_EQ(pause.at("message"), "LLM call failed after retries. Retry or stop?");
        std::vector<std::string> retries;
        for (const auto& step : events.named("automation_step"))
            if (step.payload.contains("retry")) retries.push_back(step.payload.at("explanation"));
        ASSERT_GE(retries.size(), 2u);
        // The retry delays are 2 s and then 5 s; only the last two retry steps are checked because
        // the first pass added its own.
        EXPECT_TRUE(retries[retries.size() - 2].starts_with("LLM call failed, retrying in 2s... (")) << retries[0];
        EXPECT_TRUE(retries.back().starts_with("LLM call failed, retrying in 5s... (")) << retries[1];
        // The fixture's clock has advanced at least 2 s + 5 s = 7 s across the two waits.
        EXPECT_GE(clock->elapsed() - started, std::chrono::seconds(7));

        // submit_clarification answers the pause; the reply text decides between resuming and
        // stopping.
        ASSERT_TRUE(app.call("submit_clarification", json{{"response", answer}}.dump()).ok);
        ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));
        const auto recorded = runs();
        // runs() still holds the earlier pass's run, so the row with the highest id is this
        // pass's.
        const auto row = std::ranges::max(recorded, {}, [](const auto& r) { return r.run.id; }).run;
        if (answer == "retry") {
            EXPECT_EQ(row.status, "completed");
            // Four executor calls: three failures, then the one made by the resumed iteration.
            EXPECT_EQ(routed.asked(kExecutorPrompt).size(), 4u) << "a fresh iteration decides again";
        } else {
            EXPECT_EQ(row.status, "stopped");
            ASSERT_TRUE(row.error_message);
            EXPECT_TRUE(row.error_message->starts_with("User stopped after LLM error: ")) << *row.error_message;
            EXPECT_TRUE(row.completion_message.value_or("").empty()) << "a stopped run gets no closing message";
        }
        std::lock_guard lock(engine::automation_agent_engine::USAGE_PAUSED().mutex);
        // The pause flag is cleared whichever way the pause ended.
        EXPECT_FALSE(engine::automation_agent_engine::USAGE_PAUSED().value);
    }
}

TEST_F(AgentModePlay, ThreeFailedActionsForceAReviewThatCanDropTheAction) {
    const std::size_t submit = test_support::submit_button_number();
    model.answer(kPlannerPrompt, {"PHASE 1: Open\n1. Open the page", "PHASE 2: Press\n1. Press Submit",
                                  "COMPLETE: pressed"});
    // Three LAUNCH replies naming an app that does not exist fail in a row and force a review at
    // step 3; the fourth reply, a click, is the decision that review drops in favour of the new
    // phase.
    model.answer(kExecutorPrompt,
                 {"LAUNCH:No Such App || try", "LAUNCH:No Such App || try", "LAUNCH:No Such App || try",
                  "CLICK:" + std::to_string(submit) + " || dropped by the review",
                  "CLICK:" + std::to_string(submit) + " || press", "PLAN || Phase Complete || done"});
    model.answer(kNoSystemPrompt, {"Pressed."});

    play_to_the_end();

    const auto planner = model.asked(kPlannerPrompt);
    ASSERT_EQ(planner.size(), 3u);
    // The planner's second call carries the stuck-detection notice in its user text.
    EXPECT_NE(planner[1].user.find("STUCK-DETECTION TRIGGERED: the last 3 actions all failed"), std::string::npos);
    // The consecutive-failure counter is back at zero when the run ends.
    EXPECT_EQ(engine::automation_agent_engine::CONSECUTIVE_FAILURES.load(), 0u);
    EXPECT_EQ(std::ranges::count((*desktop)->log(), "action AXPress submit ok"), 1)
        << "the action the review answered with a new phase never ran";
    const auto steps = runs().at(0).steps;
    const auto review = std::ranges::find_if(steps, [](const auto& s) { return s.step_type == "plan_review"; });
    ASSERT_NE(review, steps.end());
    // The review row takes step number 3, the same number as the dropped click.
    EXPECT_EQ(review->step_number, 3);
    EXPECT_EQ(review->explanation, "Orchestrator periodic review at step 3: NEW_PHASE");
    EXPECT_EQ(steps[0].status, "failed");
    const auto dropped = std::ranges::find_if(
        steps, [](const auto& s) { return s.step_type == "action" && s.step_number == 3; });
    ASSERT_NE(dropped, steps.end());
    // The dropped click still has a row, marked failed because it never ran.
    EXPECT_EQ(dropped->status, "failed") << "the action the review dropped never ran";
    const auto started = events.named("agent_phase_started");
    ASSERT_EQ(started.size(), 2u);
    // The phase opened by the review is marked periodicReview.
    EXPECT_EQ(started[1].payload.at("periodicReview"), true);
    const auto executor = model.asked(kExecutorPrompt);
    // The fifth executor call, index 4, is told the planner answered and the run advanced to the
    // next phase.
    EXPECT_NE(executor.at(4).user.find("Orchestrator response received — advancing to next phase."),
              std::string::npos);
}

TEST_F(AgentModePlay, TheThirtiethStepIsReviewedAndTheFirstIsNot) {
    model.answer(kPlannerPrompt, {"PHASE 1: Wait\n1. Wait for the page", "COMPLETE: waited enough"});
    // A single queued reply answers every executor call, so the run keeps waiting until a review
    // ends it.
    model.answer(kExecutorPrompt, {"WAIT:1 || waiting"});
    model.answer(kNoSystemPrompt, {"Waited."});

    play_to_the_end();

    const auto planner = model.asked(kPlannerPrompt);
    // Only two planner calls, the plan and the checkpoint at step 30; step 0 brings no review.
    ASSERT_EQ(planner.size(), 2u) << "one review, at step 30";
    EXPECT_NE(planner[1].user.find("Automatic checkpoint at step 30"), std::string::npos);
    const auto steps = runs().at(0).steps;
    // 31 action rows numbered 0 to 30, plus the plan_review and the completion, make 33.
    ASSERT_EQ(steps.size(), 33u) << "actions 0 to 30, the review and the completion";
    const auto reviewed = std::ranges::find_if(
        steps, [](const auto& s) { return s.step_type == "action" && s.step_number == 30; });
    ASSERT_NE(reviewed, steps.end());
    // The step-30 action was decided, but the review's COMPLETE ended the run before it ran.
    EXPECT_EQ(reviewed->status, "failed") << "the run ended before the reviewed action ran";
    EXPECT_EQ(steps[0].status, "completed") << "step 0 had no review and ran";
    const auto review = std::ranges::find_if(steps, [](const auto& s) { return s.step_type == "plan_review"; });
    ASSERT_NE(review, steps.end());
    EXPECT_EQ(review->explanation, "Orchestrator periodic review at step 30: COMPLETE");
    EXPECT_EQ(steps.back().step_type, "completion");
    // The completion follows the reviewed step, at number 31.
    EXPECT_EQ(steps.back().step_number, 31);
    EXPECT_EQ(runs().at(0).run.status, "completed");
}

TEST_F(AgentModePlay, AMessageDuringADecisionSkipsTheAction) {
    model.answer(kPlannerPrompt, {"PHASE 1: Open\n1. Open the page", "COMPLETE: opened"});
    // The first executor reply is held, so the user message can arrive while that decision is
    // pending.
    model.answer_each(kExecutorPrompt, {{.text = "LAUNCH:Notes || open notes", .held = true},
                                   {.text = "PLAN || Phase Complete || done"}});
    model.answer(kNoSystemPrompt, {"Done."});

    ASSERT_TRUE(play().ok);
    ASSERT_TRUE(model.wait_for(kExecutorPrompt, 1));
    // Sent while the executor call is still waiting; release() then lets the LAUNCH decision come
    // back, and it is skipped.
    ASSERT_TRUE(app.call("send_user_message", R"({"message": "use the other account"})").ok);
    model.release();
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));

    const auto executor = model.asked(kExecutorPrompt);
    ASSERT_EQ(executor.size(), 2u);
    // The next executor call reports the skipped action in its user text and carries the user's
    // message in its request body.
    EXPECT_NE(executor[1].user.find("⚠️ Action skipped (user sent new instructions): LaunchApp — open notes"),
              std::string::npos)
        << executor[1].user;
    EXPECT_NE(executor[1].body.find("⚠️ USER MESSAGE"), std::string::npos);
    EXPECT_NE(executor[1].body.find("use the other account"), std::string::npos);
    const auto steps = runs().at(0).steps;
    // The only action was skipped, so no action row was written.
    EXPECT_TRUE(std::ranges::none_of(steps, [](const auto& s) { return s.step_type == "action"; }));
}

TEST_F(AgentModePlay, AnExecutorAskingForPlansForTheSameReasonIsStopped) {
    // The executor's one reply is given on every call, so it asks for a plan with the same reason
    // again and again; the engine ends that as plan_loop_detected.
    model.answer(kPlannerPrompt, {"PHASE 1: Open\n1. Open the page", "I cannot tell."});
    model.answer(kExecutorPrompt, {"PLAN || no progress || the login page will not load"});

    play_to_the_end();

    const auto errors = events.named("agent_mode_error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].payload.at("errorType"), "plan_loop_detected");
    const auto row = runs().at(0).run;
    EXPECT_EQ(row.status, "failed");
    // The run row's error message is the text of the error event.
    EXPECT_EQ(row.error_message, errors[0].payload.at("error").get<std::string>());
    EXPECT_EQ(events.named("playback_status").back().payload.at("statusMessage"),
              "Automation failed: Agent stuck in PLAN loop - stopping execution");
    // agent_mode_completed is still sent when the run fails this way.
    EXPECT_FALSE(events.named("agent_mode_completed").empty());
}

// Only the decision's own PLAN or STUCK signal, a reply that is nothing else,
// hands control back to the planner: a click whose reasoning says "plan" or
// "stuck" is carried out and recorded like any other action.
TEST_F(AgentModePlay, AnActionWhoseReasoningSaysPlanOrStuckIsCarriedOut) {
    // Each pass appends one reasoning to the same click; the last is a whole PLAN reply, which
    // here is only the click's reasoning.
    const std::string click = "CLICK:" + std::to_string(test_support::submit_button_number()) + " || ";
    for (const std::string reasoning :
         {"stuck", "Plan", "STUCK || the form looks odd", "PLAN || Phase Complete || done"}) {
        SCOPED_TRACE(reasoning);
        test_support::RoutedClaude routed;
        routed.answer(kPlannerPrompt, {"PHASE 1: Open\n1. Open the page", "COMPLETE: opened"});
        routed.answer(kExecutorPrompt, {click + reasoning, "PLAN || Phase Complete || done"});
        routed.answer(kNoSystemPrompt, {"Opened."});
        (*desktop)->clear_log();

        play_to_the_end();

        EXPECT_EQ(std::ranges::count((*desktop)->log(), "action AXPress submit ok"), 1);
        // Two planner calls: the first plan and the consultation after the executor's own PLAN
        // reply; the click's reasoning adds none.
        EXPECT_EQ(routed.asked(kPlannerPrompt).size(), 2u) << "the plan, then the signal's consultation";
        const auto recorded = runs();
        const auto latest = std::ranges::max(recorded, {}, [](const auto& r) { return r.run.id; });
        ASSERT_FALSE(latest.steps.empty());
        EXPECT_EQ(latest.steps[0].step_type, "action");
        // All text after the first separator, further separators included, is stored as the
        // action's explanation.
        EXPECT_EQ(latest.steps[0].explanation, reasoning);
        EXPECT_EQ(latest.steps[0].status, "completed");
        EXPECT_EQ(latest.run.status, "completed");
    }
}

TEST_F(AgentModePlay, TaskDataIsKeptOnlyWhenSwitchedOnExactly) {
    // Uppercase "TRUE" must leave data keeping off; only the exact lowercase string switches it
    // on.
    for (const std::string setting : {"TRUE", "true"}) {
        SCOPED_TRACE(setting);
        app.set("store_task_data", setting);
        test_support::RoutedClaude routed;
        routed.answer(kPlannerPrompt, {"PHASE 1: Save\n1. Save the price", "COMPLETE: saved"});
        routed.answer(kExecutorPrompt, {"MEMORY_SAVE: Desk A costs $429 at the shop || keep it",
                                        "PLAN || Phase Complete || done"});
        // The second reply without a system prompt is the extraction result; it is requested only
        // when the setting is on, so with it off the closing message is the only such call.
        routed.answer(kNoSystemPrompt,
                      {"Saved the price.",
                       R"({"has_useful_data": true, "reasoning": "a price", "records": [{"record_name": "Desk A", )"
                       R"("record_type": "product", "source_context": "shop", "data": {"price": "$429"}}]})"});

        play_to_the_end();

        const auto plain = routed.asked(kNoSystemPrompt);
        EXPECT_EQ(plain.size(), setting == "true" ? 2u : 1u);
        // The extraction's one record reaches task_extracted_data only when the setting is on.
        EXPECT_EQ(text("SELECT COUNT(*) FROM task_extracted_data"), setting == "true" ? "1" : "0");
    }
}

}  // namespace
