// The takeover and clarification waits on the test clock: how each ends, in
// which order a pass looks at an answer, a stop and the time limit, what the
// user's side sees, and the waited time kept out of the billed usage.
#include "engine/automation_agent_engine/user_requests.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include "commands/run_control_commands.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/time.hpp"
#include "engine/automation_agent_engine/controls.hpp"
#include "engine/automation_agent_engine/execute_action.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/usage_meter.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/usage_tracker.hpp"
#include "engine/automation_agent_engine/step_loop.hpp"
#include "platform/shell/fake/fake_shell.hpp"
#include "step_loop_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/run_state_reset.hpp"
#include "support/scoped_shell.hpp"
#include "support/temp_dir.hpp"
#include "support/temp_run_log.hpp"
#include "support/test_run.hpp"
#include "support/usage_pause_probe.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::paused_total;
using test_support::usage_paused;
using namespace engine::automation_agent_engine;
using engine::types::ActionType;
using engine::types::AgentAction;
using json = nlohmann::json;
using Parameters = std::map<std::string, std::string>;

// Shared requests: each carries the parameter its action needs plus reasoning, which the user-side
// event shows.
const AgentAction kTakeover{ActionType::RequestTakeover, {}, {}, Parameters{{"instructions", "Solve the captcha"}},
                            "a captcha blocks the form"};
const AgentAction kQuestion{ActionType::AskClarification, {}, {}, Parameters{{"question", "Which code?"}},
                            "the code was not given"};

// Moves a test clock exactly after each sleep of the action under test.
struct Stepper {
    test_support::ManualClock& clock;
    std::size_t sleeps = 0;

    // Being an ASSERT inside a helper, a failure returns from this helper only; the test body then
    // carries on.
    void until_next_sleep() { ASSERT_TRUE(clock.wait_for_sleeps_begun(++sleeps)); }
    void after_next_sleep(std::chrono::nanoseconds d) {
        until_next_sleep();
        clock.advance(d);
    }
};

// Every emitted event is recorded with its name, so a test can check both which events fired and
// how many.
class UserRequests : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::reset_run_state();
        run.events.listen_any([this](const std::string& name, const json& payload) {
            std::lock_guard lock(mutex);
            events.push_back({name, payload});
        });
    }
    // The conversation is cleared first, then run state.
    // AnAnswerGivenDuringTheWaitReachesTheConversation calls this between iterations to start
    // clean.
    void TearDown() override {
        {
            std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
            engine::usage_tracker::LLM_SESSION().session.reset();
        }
        test_support::reset_run_state();
    }

    void start_session() {
        std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
        engine::usage_tracker::LLM_SESSION().session.emplace("run-1", "BASE PROMPT", "Ready to begin.");
    }
    // Requires start_session to have run, since value() is taken on the global conversation.
    std::string last_session_message() {
        std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
        return engine::usage_tracker::LLM_SESSION().session.value().messages.back().content;
    }
    // Bills from now on, as the run entry point does.
    void start_metering() {
        std::lock_guard lock(SESSION_START_TIME().mutex);
        SESSION_START_TIME().value = run.clock.steady_now();
    }
    std::vector<std::pair<std::string, json>> seen() {
        std::lock_guard lock(mutex);
        return events;
    }

    // The action on a thread of its own; the test moves the clock.
    std::future<ActionOutcome> start(const AgentAction& action) {
        return std::async(std::launch::async, [this, action] { return execute_action(run.context, action); });
    }
    test_support::TestRun run;
    Stepper clock{run.clock};
    std::mutex mutex;
    std::vector<std::pair<std::string, json>> events;
};

// Two 100 ms polls pass unanswered; the answer arrives during the third. A 500 ms pause then
// follows, giving 100 + 100 + 100 + 500 = 800 ms, of which only the 300 ms of waiting is kept out
// of billing. The empty answer shows that an empty string still counts as an answer.
TEST_F(UserRequests, AnAnswerGivenDuringTheWaitReachesTheConversation) {
    for (const std::string answer : {"4711", ""}) {
        SCOPED_TRACE(answer);
        // Calling TearDown here resets globals between the two answers, and start_session then
        // opens a fresh conversation.
        TearDown();
        start_session();
        // The clock carries over between iterations, so time is measured from this point.
        const auto began = run.clock.elapsed();
        auto asked = start(kQuestion);
        clock.after_next_sleep(100ms);
        clock.after_next_sleep(100ms);
        clock.until_next_sleep();
        EXPECT_TRUE(is_awaiting_clarification());
        ASSERT_TRUE(submit_clarification(answer));
        // This completes the third poll's sleep, so the action sees the answer on its next check.
        run.clock.advance(100ms);
        clock.after_next_sleep(500ms);

        EXPECT_EQ(asked.get(), ActionOutcome("User provided clarification"));
        EXPECT_FALSE(is_awaiting_clarification()) << "a chat's next message is no answer";
        EXPECT_EQ(last_session_message(), "## User Clarification\nQuestion: Which code?\nAnswer: " + answer);
        EXPECT_EQ(run.clock.elapsed() - began, 800ms);
        EXPECT_EQ(paused_total(), 300ms) << "the wait, not the pause after it";
        EXPECT_FALSE(usage_paused());
        std::lock_guard lock(CLARIFICATION_RESPONSE().mutex);
        // The stored response is consumed, so it cannot answer a later question.
        EXPECT_FALSE(CLARIFICATION_RESPONSE().value.has_value()) << "the answer is taken";
    }
}

// Listeners answer as soon as the request event fires. For each action this checks the one event
// and its fields, including defaults and a UTC timestamp, and the window being shown and focused.
TEST_F(UserRequests, TheUserSideSeesTheRequestAndTheWindowComesForward) {
    platform::shell::FakeShell shell;
    auto& window = shell.add_window("main");
    test_support::ScopedShell installed(&shell);
    // Answering inside the listener means the first poll already finds the answer.
    run.events.listen("user_takeover_required", [](const json&) { ASSERT_TRUE(complete_takeover()); });
    run.events.listen("clarification_required", [](const json&) { ASSERT_TRUE(submit_clarification("ok")); });
    const auto at = [](const json& payload) { return payload.at("timestamp").get<std::string>(); };

    const struct {
        AgentAction action;
        std::string event;
        json shown;
        std::string outcome;
    } cases[] = {
        {kTakeover, "user_takeover_required",
         {{"instructions", "Solve the captcha"}, {"reasoning", "a captcha blocks the form"}},
         "User completed takeover"},
        {{ActionType::RequestTakeover, {}, {}, Parameters{}}, "user_takeover_required",
         {{"instructions", "Please complete the required action"}, {"reasoning", ""}}, "User completed takeover"},
        {kQuestion, "clarification_required", {{"question", "Which code?"}, {"reasoning", "the code was not given"}},
         "User provided clarification"},
        {{ActionType::AskClarification, {}, {}, Parameters{{"topic", "x"}}}, "clarification_required",
         {{"question", "Please provide clarification"}, {"reasoning", ""}}, "User provided clarification"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.dump());
        {
            std::lock_guard lock(mutex);
            events.clear();
        }
        window.clear_calls();
        auto outcome = start(c.action);
        clock.after_next_sleep(2s);  // the pause after the answer
        EXPECT_EQ(outcome.get(), ActionOutcome(c.outcome));

        const auto all = seen();
        // Exactly one event is emitted per request.
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].first, c.event);
        json payload = all[0].second;
        const std::string timestamp = at(payload);
        EXPECT_TRUE(core::time::parse(timestamp).has_value()) << timestamp;
        EXPECT_TRUE(timestamp.ends_with("+00:00")) << "UTC: " << timestamp;
        // The timestamp changes between runs, so it is checked on its own and removed before the
        // rest of the payload is compared.
        payload.erase("timestamp");
        EXPECT_EQ(payload, c.shown);
        // The window calls are posted to the shell and only run when the test drains them here, so
        // both arrive as "show" then "set_focus".
        shell.run_posted();
        EXPECT_EQ(window.calls(), (std::vector<std::string>{"show", "set_focus"}));
    }
}

// With only the action type given, each action fails at once with its own message, emits no event
// and never pauses usage.
TEST_F(UserRequests, NoWaitWithoutParameters) {
    EXPECT_EQ(execute_action(run.context, {ActionType::RequestTakeover}).error(),
              "Instructions required for user takeover");
    EXPECT_EQ(execute_action(run.context, {ActionType::AskClarification}).error(),
              "Clarification question is required for AskClarification action");
    EXPECT_TRUE(seen().empty());
    EXPECT_FALSE(usage_paused());
}

// The auto-advancing clock lets each wait run to its limit instantly: 300 s for a takeover, 120 s
// for a question. Metering starts with the wait, so the billed seconds staying at 0 shows the
// whole wait was counted as paused.
TEST_F(UserRequests, UnansweredRequestsTimeOutUnbilled) {
    const struct {
        AgentAction action;
        std::chrono::seconds limit;
        std::string error;
    } cases[] = {
        {kTakeover, 300s, "User takeover timed out"},
        {kQuestion, 120s, "Clarification request timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        test_support::TestRun timed({.auto_advance = true});
        {
            std::lock_guard lock(SESSION_START_TIME().mutex);
            SESSION_START_TIME().value = timed.clock.steady_now();
        }
        const auto began = timed.clock.elapsed();
        EXPECT_EQ(execute_action(timed.context, c.action).error(), c.error);
        EXPECT_EQ(timed.clock.elapsed() - began, c.limit);
        EXPECT_FALSE(is_awaiting_clarification());
        EXPECT_EQ(billed_seconds(timed.clock), 0) << "the usage ticker counts none of it";
        EXPECT_FALSE(usage_paused());
        test_support::reset_run_state();
    }
}

// After two 100 ms polls, a stop arrives during the third. The flag is only seen once that poll's
// sleep ends, making 300 ms. The stop token ends the sleep at once, making 200 ms. All waited time
// is counted as paused.
TEST_F(UserRequests, AStopEndsEitherWaitWithinOnePoll) {
    const struct {
        AgentAction action;
        bool by_token;
        std::chrono::milliseconds waited;
        std::string error;
    } cases[] = {
        {kTakeover, false, 300ms, "Takeover cancelled - automation stopped"},
        {kQuestion, false, 300ms, "Clarification request cancelled - automation stopped"},
        {kTakeover, true, 200ms, "Takeover cancelled - automation stopped"},
        {kQuestion, true, 200ms, "Clarification request cancelled - automation stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        test_support::reset_run_state();
        test_support::TestRun stopped;
        const auto began = stopped.clock.elapsed();
        start_metering();
        Stepper steps{stopped.clock};
        auto outcome = std::async(std::launch::async, [&] { return execute_action(stopped.context, c.action); });
        steps.after_next_sleep(100ms);
        steps.after_next_sleep(100ms);
        steps.until_next_sleep();
        // Only a clarification sets the awaiting flag; a takeover leaves it false.
        EXPECT_EQ(is_awaiting_clarification(), c.action.action_type == ActionType::AskClarification);
        if (c.by_token) {
            stopped.stop.request_stop();
        } else {
            SHOULD_STOP_EXECUTION = true;
            stopped.clock.advance(100ms);
        }
        EXPECT_EQ(outcome.get().error(), c.error);
        EXPECT_FALSE(is_awaiting_clarification());
        EXPECT_EQ(stopped.clock.elapsed() - began, c.waited);
        EXPECT_FALSE(usage_paused());
        EXPECT_EQ(paused_total(), c.waited);
    }
    test_support::reset_run_state();
}

// Answer, stop and limit all become true before the same pass. An answer wins for both kinds.
// Unanswered, a takeover reports its time limit first, while a question reports the stop first.
TEST_F(UserRequests, WhatOnePassLooksAtFirst) {
    const struct {
        AgentAction action;
        bool answered;
        std::chrono::seconds advance;
        std::string outcome;  // error texts start with "!"
    } cases[] = {
        {kTakeover, true, 300s, "User completed takeover"},
        {kTakeover, false, 300s, "!User takeover timed out"},
        {kQuestion, true, 120s, "User provided clarification"},
        {kQuestion, false, 120s, "!Clarification request cancelled - automation stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        test_support::reset_run_state();
        auto outcome = start(c.action);
        clock.until_next_sleep();
        // Everything at once before the next pass: the answer, a stop and the limit.
        if (c.answered) {
            ASSERT_TRUE(complete_takeover());
            // Both answers are given in the answered cases; each action takes only the one of its
            // own kind.
            ASSERT_TRUE(submit_clarification("blue"));
        }
        SHOULD_STOP_EXECUTION = true;
        run.clock.advance(c.advance);
        // Only an answered request has the 2 s pause after it; the others end without another
        // sleep.
        if (c.answered) clock.after_next_sleep(2s);
        const auto result = outcome.get();
        // Errors get a "!" prefix, so one string compares both kinds of outcome.
        EXPECT_EQ(result.has_value() ? *result : "!" + result.error(), c.outcome);
    }
    test_support::reset_run_state();
}

// A completion made before the takeover starts does not end it; only the one given during the wait
// does. The elapsed 2100 ms is one 100 ms poll plus the 2 s pause.
TEST_F(UserRequests, AnswersFromBeforeTheRequestDoNotCount) {
    // A completion left from before.
    ASSERT_TRUE(complete_takeover());
    auto takeover = start(kTakeover);
    clock.until_next_sleep();
    ASSERT_TRUE(complete_takeover());
    run.clock.advance(100ms);
    clock.after_next_sleep(2s);
    EXPECT_EQ(takeover.get(), ActionOutcome("User completed takeover"));
    EXPECT_EQ(run.clock.elapsed(), 2100ms);

    // An answer that came after its question timed out stays until the next
    // question, which does not take it.
    test_support::TestRun timed({.auto_advance = true});
    EXPECT_EQ(execute_action(timed.context, kQuestion).error(), "Clarification request timed out");
    ASSERT_TRUE(submit_clarification("late"));
    {
        std::lock_guard lock(CLARIFICATION_RESPONSE().mutex);
        EXPECT_EQ(CLARIFICATION_RESPONSE().value, "late");
    }
    start_session();
    auto asked = start(kQuestion);
    clock.after_next_sleep(100ms);
    clock.until_next_sleep();
    ASSERT_TRUE(submit_clarification("fresh"));
    run.clock.advance(100ms);
    clock.after_next_sleep(500ms);
    EXPECT_EQ(asked.get(), ActionOutcome("User provided clarification"));
    EXPECT_EQ(last_session_message(), "## User Clarification\nQuestion: Which code?\nAnswer: fresh");
}

// The answer is logged only by its length, 14 characters, both in the engine log and in the run's
// log file.
TEST_F(UserRequests, TheAnswerReachesNoLog) {
    const std::string answer = "hunter2-secret";
    test_support::TempRunLog run_log(7, "Sign up");
    ASSERT_TRUE(run_log.opened());
    test_support::LogCapture log(core::logger_for("Vestrel::engine::automation_agent_engine"));
    start_session();
    run.events.listen("clarification_required", [&](const json&) { ASSERT_TRUE(submit_clarification(answer)); });

    auto asked = start(kQuestion);
    // The listener answers at once, so the only sleep to move is the 500 ms pause after the
    // answer.
    clock.after_next_sleep(500ms);
    ASSERT_TRUE(asked.get().has_value());
    // The run log is closed before its file is read.
    engine::automation_log::close_automation_log_file();

    EXPECT_TRUE(log.contains("info User provided clarification: [14 chars]"));
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(answer), std::string::npos) << line;
    const std::string file = test_support::read_file(run_log.path());
    EXPECT_NE(file.find("User clarification received: [14 chars]"), std::string::npos) << file;
    EXPECT_EQ(file.find(answer), std::string::npos) << file;
}

class AnsweredInARun : public step_loop_test::StepLoop {};

// The scripted replies ask a question, then complete, then give a final reply, making three
// requests. The answer goes through the submit_clarification command, so the second request's
// messages must hold both the clarification and the step's summary line.
TEST_F(AnsweredInARun, TheAnswerSentThroughTheCommandReachesTheNextRequest) {
    install_run();
    replies = {"ASK_CLARIFICATION:Which plan? || the plan was not named", "COMPLETE || done", "Done."};
    std::vector<std::string> bodies;
    on_request = [&](std::size_t, const test_support::RecordedRequest& request) { bodies.push_back(request.body); };
    const commands::AppContext app(run.events, run.store);
    // A runtime is built only because an Invocation needs one.
    core::Runtime runtime(1);
    run.events.listen("clarification_required", [&](const json&) {
        const commands::Invocation call("submit_clarification", app, runtime, {{"response", "the yearly one"}});
        ASSERT_TRUE(commands::run_control_commands::submit_clarification(call).has_value());
    });

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    ASSERT_EQ(bodies.size(), 3u);
    // The second request is the first one made after the answer.
    const auto messages = json::parse(bodies[1]).at("messages");
    EXPECT_NE(messages.dump().find(R"(## User Clarification\nQuestion: Which plan?\nAnswer: the yearly one)"),
              std::string::npos)
        << messages.dump();
    EXPECT_NE(messages.dump().find("ASK_CLARIFICATION - the plan was not named | ✓ User provided clarification"),
              std::string::npos)
        << messages.dump();
    // The command emits exactly one "clarification_received" event, and the clarification step is
    // recorded as completed.
    EXPECT_EQ(named("clarification_received").size(), 1u);
    EXPECT_EQ(steps().at(0).status, "completed");
}

}  // namespace
