// FULL_TEXT and ALL_ELEMENTS end to end: the decision asks to see more, the
// loop shows it in a second request of the same conversation and carries out
// the command given then, within the same step.
#include "engine/automation_agent_engine/review_actions.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "engine/automation_agent_engine/element_cache.hpp"
#include "engine/automation_agent_engine/step_loop.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "step_loop_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_script_runner.hpp"
#include "support/script_recorder.hpp"

namespace {

using namespace engine::automation_agent_engine;
using json = nlohmann::json;
using test_support::RecordedRequest;

// Fixture over StepLoop that parses every recorded request body as JSON, in call order, and lets a
// test hook each call by its index through on_call.
class ReviewStep : public step_loop_test::StepLoop {
protected:
    // on_request is replaced after StepLoop::SetUp, so each recorded request lands in bodies
    // before the test's on_call hook sees its index n.
    void SetUp() override {
        StepLoop::SetUp();
        on_request = [this](std::size_t n, const RecordedRequest& request) {
            {
                // The scoped lock ends before on_call runs, so a hook that calls a helper locking
                // the same mutex does not deadlock.
                std::lock_guard lock(mutex);
                // json::parse throws on a body that is not JSON, so every request the loop sends
                // must be JSON.
                bodies.push_back(json::parse(request.body));
            }
            if (on_call) on_call(n);
        };
    }

    // The text of the last user message of request `n`.
    std::string last_user_message(std::size_t n) {
        std::lock_guard lock(mutex);
        const auto& messages = bodies.at(n).at("messages");
        const auto& content = messages.back().at("content");
        return content.is_string() ? content.get<std::string>() : content.back().at("text").get<std::string>();
    }
    // Returns the whole recorded body serialized again; the FULL_TEXT test parses it back to read
    // max_tokens.
    std::string body(std::size_t n) {
        std::lock_guard lock(mutex);
        return bodies.at(n).dump();
    }
    std::size_t request_count() {
        std::lock_guard lock(mutex);
        return bodies.size();
    }
    // A new run after the one before, with nothing of it left.
    void fresh_run() {
        TearDown();
        {
            std::lock_guard lock(mutex);
            bodies.clear();
            events.clear();
            answered = 0;
        }
        // Without this, a hook from an earlier case would fire on the next run's requests.
        on_call = nullptr;
        install_run();
    }

    // Index 0 holds the decision request, 1 the review request, 2 the request after the review,
    // and 3 the closing request when there is one.
    std::vector<json> bodies;
    std::function<void(std::size_t)> on_call;
};

// For example, submit_click(3, "open") gives "CLICK:3 || open".
std::string submit_click(std::size_t number, std::string_view reasoning) {
    return "CLICK:" + std::to_string(number) + " || " + std::string(reasoning);
}

TEST_F(ReviewStep, FullTextShowsThePageAndTheCommandGivenThenIsCarriedOut) {
    const std::size_t submit = submit_number();
    install_run();
    // Each reply answers one request in order: the decision, the review, the next decision, then
    // the closing message, so four requests are expected.
    replies = {"FULL_TEXT || read", submit_click(submit, "open"), "COMPLETE || done", "Done."};

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    ASSERT_EQ(request_count(), 4u);
    // Request 1 is the second request of the conversation, the one that carries the review prompt.
    const std::string prompt = last_user_message(1);
    EXPECT_TRUE(prompt.starts_with("## Full Text Content Requested (Relaxed Scan)\nActive Application: Browser\n"))
        << prompt;
    EXPECT_NE(prompt.find("\n## CURRENT MEMORY\n<empty>\n"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("\n" + std::to_string(submit) + ". T:Button | L:Submit"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("This domain is for use in examples. | "), std::string::npos)
        << "the relaxed scan's text: " << prompt;
    EXPECT_TRUE(prompt.ends_with("Provide your next command:\nFORMAT: COMMAND || JUSTIFICATION\n")) << prompt;
    // The review request asks for at most 1000 tokens.
    EXPECT_EQ(json::parse(body(1)).at("max_tokens"), 1000);

    EXPECT_EQ(presses_of("submit"), 1u);
    const auto rows = steps();
    // The click given on review shares the FULL_TEXT step's row, and COMPLETE makes the second
    // row.
    ASSERT_EQ(rows.size(), 2u) << "the review and its click are one step";
    EXPECT_EQ(rows[0].explanation, "read");
    EXPECT_EQ(rows[0].status, "completed");
    const std::string next = last_user_message(2);
    // In the next prompt the click is listed first, with its result, and the FULL_TEXT request
    // second.
    EXPECT_NE(next.find("1. ClickElement - open | ✓ Clicked\n2. FULL_TEXT - Requested full text content of the page\n"),
              std::string::npos)
        << next;
    EXPECT_NE(next.find("## Last Action Result\nClicked\n"), std::string::npos) << next;
    EXPECT_EQ(run_row().status, "completed");
}

TEST_F(ReviewStep, AllElementsShowsTheFreshListStoredBeforeTheReplyIsRead) {
    const std::size_t submit = submit_number();
    install_run();
    replies = {"ALL_ELEMENTS || look", submit_click(submit, "open"), "COMPLETE || done", "Done."};
    std::vector<std::string> stored_at_review;
    // The hook runs while each request is being recorded, before that request's reply is read.
    on_call = [&](std::size_t n) {
        // The page changes after the decision (a press of the test's own): the
        // review sees the new line.
        if (n == 0) {
            // Pressing at n == 0 changes the page after the decision and before the review. At n
            // == 1 the element list stored for the review is captured, to check it already holds
            // the new text.
            ASSERT_TRUE((*desktop)->perform_action(*(*desktop)->find("submit"), "AXPress").has_value());
        }
        if (n == 1) stored_at_review = get_current_app_state().value().elements;
    };

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    const std::string prompt = last_user_message(1);
    EXPECT_TRUE(prompt.starts_with("## Full Element Tree Requested\nActive Application: Browser\n\n## ALL ")) << prompt;
    EXPECT_NE(prompt.find(". T:Text | Thanks for signing up\n"), std::string::npos) << prompt;
    EXPECT_NE(std::ranges::find(stored_at_review, "T:Text | Thanks for signing up"), stored_at_review.end());
    // The count is two: the hook's own press plus the click given in the review reply.
    EXPECT_EQ(presses_of("submit"), 2u) << "the test's own and the one given on review";
    ASSERT_EQ(steps().size(), 2u);
    const std::string next = last_user_message(2);
    EXPECT_NE(next.find("1. CLICK:" + std::to_string(submit) + " Button:Submit - open | ✓ Clicked\n"
                        "2. ALL_ELEMENTS - Requested full element tree\n"),
              std::string::npos)
        << next;
}

// Four ways a review reply ends its step, each in its own run, and none of them leads to a second
// review.
TEST_F(ReviewStep, HowAReviewEnds) {
    // 99 bytes, then a two-byte character across byte 100, then 49 bytes.
    const std::string memory = std::string(99, 'a') + "é" + std::string(49, 'b');
    // The memory is 99 + 2 + 49 = 150 bytes. The history entry keeps the 99 'a' bytes and then
    // "...", so the cut never splits the two-byte character.
    ASSERT_EQ(memory.size(), 150u);
    const struct {
        std::string request;
        std::string reply;
        std::string in_next_prompt;  // of the request after the review
        bool last_result;            // the next prompt shows a last action result
    } cases[] = {
        {"FULL_TEXT || read", "MEMORY_SAVE:" + memory + " || keep",
         "1. MEMORY_SAVE:" + std::string(99, 'a') + "... - keep\n", false},
        {"ALL_ELEMENTS || look", "MEMORY_SAVE:" + memory + " || keep",
         "1. MEMORY_SAVE:" + std::string(99, 'a') + "... - keep\n", false},
        {"FULL_TEXT || read", "FULL_TEXT || again", "1. FullText - again | ✓ FullText handled\n", true},
        {"ALL_ELEMENTS || look", "WORD_BOLD || bold", "1. WORD_BOLD - bold\n", false},
    };
    // The script runner answers "OK" to every script; it takes the place of the run's own runner
    // in the context built below.
    test_support::ScriptRecorder scripts;
    scripts.reply = std::string("OK");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        fresh_run();
        replies = {c.request, c.reply, "COMPLETE || done", "Done."};
        // The context is built anew in each case because fresh_run reinstalls run and its members.
        const engine::RunContext context{run.clock, run.context.desktop, scripts, run.events, run.store,
                                         run.stop.get_token()};

        ASSERT_TRUE(execute_reactive_loop(context).has_value());
        // A FULL_TEXT given again on review is handled like any other command, not as a new
        // review, so the count stays at four.
        ASSERT_EQ(request_count(), 4u) << "no second review";
        const std::string next = last_user_message(2);
        EXPECT_NE(next.find(c.in_next_prompt), std::string::npos) << next;
        EXPECT_EQ(next.find("## Last Action Result") != std::string::npos, c.last_result) << next;
        EXPECT_EQ(run_row().status, "completed");
        if (c.reply.starts_with("MEMORY_SAVE:")) {
            const auto stopped = named("automation_stopped");
            ASSERT_EQ(stopped.size(), 1u);
            // The stop event carries the full 150-byte memory, while the history line shows it
            // cut.
            EXPECT_EQ(stopped[0].payload.at("clipboard"), memory);
        }
    }
}

// COMPLETE given on review ends the run at once: there is no settling wait, and the closing
// request follows right away.
TEST_F(ReviewStep, CompleteOnReviewClosesTheRunWithoutSettling) {
    for (const std::string request : {"FULL_TEXT || read", "ALL_ELEMENTS || look"}) {
        SCOPED_TRACE(request);
        fresh_run();
        replies = {request, "COMPLETE || done", "Done."};
        test_support::LogCapture log(core::logger_for("Vestrel::engine::automation_agent_engine"));

        ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
        // This takes the text before the first space, "FULL_TEXT" or "ALL_ELEMENTS", which is the
        // name the log line uses.
        const std::string label = request.substr(0, request.find(' '));
        EXPECT_TRUE(log.contains("info Automation marked as completed after " + label + " review"));
        for (const auto& line : log.lines()) EXPECT_EQ(line.find("smart_wait"), std::string::npos) << line;
        // The three requests are the decision, the review and the closing message.
        EXPECT_EQ(request_count(), 3u) << "the closing message follows at once";
        EXPECT_EQ(run_row().status, "completed");
        EXPECT_EQ(run_row().completion_message, "Done.");
    }
}

// A review that cannot be asked for, or whose reply does not parse, makes the loop return an error
// instead of going on.
TEST_F(ReviewStep, AReviewThatCannotGoOnEndsTheLoop) {
    const struct {
        std::string request;
        std::string reply;
        bool without_session;
        std::string error;
    } cases[] = {
        {"ALL_ELEMENTS || look", "", true, "Cannot request ALL_ELEMENTS without an active session"},
        {"FULL_TEXT || read", "", true, "Cannot request FULL_TEXT without an active session"},
        {"FULL_TEXT || read", "I am not sure.", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request + c.reply);
        fresh_run();
        if (c.without_session) {
            // Dropping the model session under its mutex leaves the loop with no conversation to
            // hold a review.
            std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
            engine::usage_tracker::LLM_SESSION().session.reset();
        }
        replies = {c.request, c.reply, "COMPLETE || done", "Done."};

        auto ended = execute_reactive_loop(run.context);
        ASSERT_FALSE(ended.has_value());
        if (!c.error.empty()) {
            EXPECT_EQ(ended.error(), c.error);
        }
        // Without a session only the decision request is sent. An unparsed review reply gets no
        // retry, so that case stops at two requests.
        EXPECT_EQ(request_count(), c.without_session ? 1u : 2u) << "no parse-error retry";
        EXPECT_TRUE(named("automation_stopped").empty());
        // The loop leaves the run row as it was and sends no stop event.
        EXPECT_EQ(run_row().status, "running") << "the caller closes a failed run";
    }
}

TEST_F(ReviewStep, AStopDuringTheReviewCallLeavesTheCommandUndone) {
    const std::size_t submit = submit_number();
    for (const std::string request : {"FULL_TEXT || read", "ALL_ELEMENTS || look"}) {
        SCOPED_TRACE(request);
        fresh_run();
        (*desktop)->clear_log();
        replies = {request, submit_click(submit, "open")};
        // Setting the stop flag while request 1, the review, is recorded means its click reply is
        // never carried out.
        on_call = [](std::size_t n) {
            if (n == 1) SHOULD_STOP_EXECUTION = true;
        };

        // A stop is not an error: the loop returns a value, and the run row is marked stopped.
        ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
        EXPECT_EQ(presses_of("submit"), 0u);
        EXPECT_EQ(run_row().status, "stopped");
        EXPECT_EQ(named("automation_stopped").size(), 1u);
        EXPECT_EQ(request_count(), 2u);
    }
}

// A command from the review reply that fails marks the step failed, but the run carries on to
// COMPLETE.
TEST_F(ReviewStep, AFailedCommandOnReviewIsReportedAndTheRunGoesOn) {
    install_run();
    replies = {"FULL_TEXT || read", "EXCEL_SET_CELL:A1:5 || x", "COMPLETE || done", "Done."};
    test_support::LogCapture log(core::logger_for("Vestrel::engine::automation_agent_engine"));

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    // EXCEL_SET_CELL fails here because AppleScript is not available, and the error names the
    // review that led to it.
    EXPECT_TRUE(log.contains(
        "error Failed to execute action after FULL_TEXT: Excel command failed: AppleScript is not available on "
        "this platform"));
    const auto rows = steps();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].status, "failed");
    const std::string next = last_user_message(2);
    EXPECT_NE(next.find("1. FULL_TEXT - Requested full text content of the page\n"), std::string::npos)
        << "no history entry for the failure: " << next;
    EXPECT_EQ(run_row().status, "completed");
}

}  // namespace
