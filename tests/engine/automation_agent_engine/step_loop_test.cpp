// The step loop end to end: the simulated browser, a loopback server speaking
// the Claude messages format, a store in a temporary folder and a test clock;
// the run's state installed as the run entry point installs it.
#include "engine/automation_agent_engine/step_loop.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <ranges>
#include <stop_token>
#include <thread>

#include "core/log.hpp"
#include "engine/automation_agent_engine/controls.hpp"
#include "engine/automation_agent_engine/desktop_actions.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/terminal/executor/shared_state.hpp"
#include "engine/terminal/permissions/permissions_store.hpp"
#include "step_loop_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/policy_file.hpp"
#include "support/temp_run_log.hpp"
#include "support/wait_until.hpp"
#include "support/whole_log.hpp"

namespace {

using namespace engine::automation_agent_engine;
using json = nlohmann::json;
using step_loop_test::StepLoop;
using test_support::MockResponse;
using test_support::RecordedRequest;

// Drives execute_reactive_loop through whole runs against a loopback model server that answers
// each request, in order, with the next entry of `replies`. Each test calls install_run, scripts
// `replies`, and may set on_request to record each request body or to trigger a stop at a chosen
// request. It then checks the step rows (steps), the run row (run_row), the emitted events (named,
// names) and the simulated desktop (presses_of, stored values). Tests that loop over cases reset
// the shared run state, the `answered` counter and `events` under `mutex` before each install_run,
// so no case sees another's replies or events. Stops come from SHOULD_STOP_EXECUTION, the run's
// stop token, or finalize_execution_run with "stopped", as the stop command does.
TEST_F(StepLoop, AClickThenCompleteStoresTheClosingMessage) {
    // The Submit button's element number; the CLICK reply targets it, and presses_of("submit")
    // later counts the press.
    const std::size_t submit = submit_number();
    install_run();
    // The click decision, the COMPLETE decision, then the closing message; the surrounding blanks
    // and newline are trimmed, so the run row stores "Done.".
    replies = {"CLICK:" + std::to_string(submit) + " || press Submit", "COMPLETE || done", "  Done.\n"};

    auto ended = execute_reactive_loop(run.context);
    ASSERT_TRUE(ended.has_value()) << ended.error();

    const auto rows = steps();
    ASSERT_EQ(rows.size(), 2u);
    // Step numbers start at 0 and follow the order of decisions; the COMPLETE decision gets a row
    // of its own.
    EXPECT_EQ(rows[0].step_number, 0);
    EXPECT_EQ(rows[1].step_number, 1);
    EXPECT_EQ(rows[0].status, "completed");
    EXPECT_EQ(rows[1].status, "completed");
    // One automation_step event for each step row.
    EXPECT_EQ(named("automation_step").size(), 2u);

    const auto row = run_row();
    EXPECT_EQ(row.completion_message, "Done.");
    EXPECT_EQ(row.status, "completed");
    const auto message = named("automation_completion_message");
    ASSERT_EQ(message.size(), 1u);
    EXPECT_EQ(message[0].payload.at("message"), "Done.");
    const auto playback = named("playback_status");
    ASSERT_EQ(playback.size(), 1u);
    EXPECT_EQ(playback[0].payload.at("progress"), 100.0);
    EXPECT_EQ(playback[0].payload.at("isPlaying"), false);
    const auto stopped = named("automation_stopped");
    ASSERT_EQ(stopped.size(), 1u);
    // Nothing was saved to memory, so the closing event carries a null clipboard; compare the
    // memory-save test, where it carries the saved text.
    EXPECT_TRUE(stopped[0].payload.at("clipboard").is_null());
    EXPECT_EQ(presses_of("submit"), 1u);
}

TEST_F(StepLoop, AMemorySaveIsRecordedAndBecomesTheClipboard) {
    install_run();
    replies = {"MEMORY_SAVE:Price is 42 || note the price", "COMPLETE || done", "Done."};
    std::vector<std::string> bodies;
    // Called once per model request, with its index and body, so bodies[i] is the i-th request.
    on_request = [&](std::size_t, const RecordedRequest& request) { bodies.push_back(request.body); };

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    EXPECT_EQ(steps().size(), 2u);
    const auto stopped = named("automation_stopped");
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].payload.at("clipboard"), "Price is 42");
    // Two decision requests and the closing-message request; bodies[1] is the second decision,
    // whose history holds the first reply.
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_NE(bodies[1].find("MEMORY_SAVE:Price is 42"), std::string::npos) << "the history shows the save";
    // The body is JSON text, so the prompt's newlines appear as a backslash followed by n, hence
    // the escaped "\\n" in the search.
    EXPECT_NE(bodies.back().find("**Memory Bank**:\\nPrice is 42\\n"), std::string::npos)
        << "the closing prompt shows the run's long-term memory: " << bodies.back();
}

TEST_F(StepLoop, StuckReplansAndTheRunGoesOnFromTheNewPlan) {
    install_run();
    // With task data switched on, completion goes on to the data extraction; the log check below
    // depends on it.
    ASSERT_TRUE(settings::access::write_setting(run.store, "store_task_data", "true"));
    // The STUCK decision, the planner's reply (a NAME line, then numbered steps), the new
    // session's COMPLETE, and the closing message: four requests in all.
    replies = {"STUCK || blocked", "NAME: Sign up\n1. Open the site\n2. Use the footer form",
               "COMPLETE || done", "Done."};
    std::vector<json> bodies;
    on_request = [&](std::size_t, const RecordedRequest& request) {
        bodies.push_back(json::parse(request.body));
    };
    test_support::LogCapture log(core::logger_for("Vestrel::engine::automation_agent_engine"));

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    ASSERT_EQ(bodies.size(), 4u);
    // bodies[1] is the planner's request; it carries the reason given after the STUCK's "||".
    EXPECT_NE(bodies[1].dump().find("WHY IT GOT STUCK: blocked"), std::string::npos) << bodies[1].dump();
    const auto& first = bodies[2]["messages"][0]["content"];
    // The first message's content may be a plain string or a list of content blocks, so both
    // shapes are read.
    const std::string first_text =
        first.is_string() ? first.get<std::string>() : first[0]["text"].get<std::string>();
    EXPECT_EQ(first_text,
              "Previous approach wasn't working. New plan:\n1. Open the site\n2. Use the footer form");
    EXPECT_NE(bodies[2]["system"].dump().find("Use the footer form"), std::string::npos)
        << "the new session's system prompt carries the new plan";
    // A STUCK step whose replan succeeds ends completed.
    EXPECT_EQ(steps()[0].status, "completed");
    EXPECT_EQ(named("automation_replanned").size(), 1u);
    EXPECT_EQ(run_row().status, "completed");
    // Nothing was saved to memory, so the extraction is skipped; the log line shows the completion
    // still reached that branch.
    EXPECT_TRUE(log.contains("info Skipping data extraction - memory is empty or too short"))
        << "the completion asks for the extraction when it is switched on";
    EXPECT_EQ(run_row().completion_message, "Done.");
}

TEST_F(StepLoop, ARefusedSpreadsheetCommandIsAFailedStepAndTheRunGoesOn) {
    install_run();
    // The spreadsheet command is refused on this platform; its failure is fed back as the next
    // request's feedback rather than ending the run.
    replies = {"EXCEL_SET_CELL:A1:5 || x", "COMPLETE || done", "Done."};
    std::vector<std::string> bodies;
    on_request = [&](std::size_t, const RecordedRequest& request) { bodies.push_back(request.body); };

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    const auto rows = steps();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].status, "failed");
    EXPECT_EQ(rows[1].status, "completed");
    ASSERT_GE(bodies.size(), 2u);
    // bodies[1], the request after the refused step, carries the failure text.
    EXPECT_NE(bodies[1].find("Excel command failed: AppleScript is not available on this platform"),
              std::string::npos)
        << bodies[1];
    EXPECT_EQ(run_row().status, "completed");
}

// Replies in the JSON form whose Office command names grow when upper-cased
// ("ΐ" becomes three characters): each is a failed step with a clear text, and
// the run goes on to its end.
TEST_F(StepLoop, OfficeChainsLedByNamesThatGrowWhenUpperCasedFailTheirStepOnly) {
    install_run();
    // Each case pairs a JSON-form reply with the text its failure must put into the next request.
    const std::pair<json, std::string> cases[] = {
        {{{"action_type", "ExcelCommand"}, {"reasoning", "fill"}, {"parameters", {{"command", "ΐΐΐΐ"}, {"raw_input", "ΐΐΐΐ:|||"}}}},
         "Unknown Excel command: ΐΐΐΐ"},
        {{{"action_type", "WordCommand"}, {"reasoning", "write"}, {"parameters", {{"command", "ΐΐΐΐ"}, {"raw_input", "ΐΐΐΐ::::"}}}},
         "Unknown Word command: ΐΐΐΐ"},
        {{{"action_type", "ExcelCommand"}, {"reasoning", "fill"}, {"parameters", {{"command", "ŉŉŉ"}, {"raw_input", "ŉŉŉ:|||A1"}}}},
         "Unknown Excel command: ŉŉŉ"},
    };
    // Cases in order, then COMPLETE and the closing message, so request i + 1 follows the step of
    // case i.
    for (const auto& [reply, error] : cases) replies.push_back(reply.dump());
    replies.insert(replies.end(), {"COMPLETE || done", "Done."});
    std::vector<std::string> bodies;
    on_request = [&](std::size_t, const RecordedRequest& request) { bodies.push_back(request.body); };

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    const auto rows = steps();
    // One failed row per case plus the COMPLETE row.
    ASSERT_EQ(rows.size(), std::size(cases) + 1);
    ASSERT_GE(bodies.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(rows[i].status, "failed") << i;
        EXPECT_NE(bodies[i + 1].find(cases[i].second), std::string::npos) << bodies[i + 1];
    }
    EXPECT_EQ(rows.back().status, "completed");
    EXPECT_EQ(run_row().status, "completed");
}

// A reply of megabytes, whether it parses or not, reaches the row, the page, the
// log and every later request only as an echo with its length.
TEST_F(StepLoop, AHugeReplyIsEchoedBoundedIntoTheRowTheEventTheLogAndEveryLaterRequest) {
    install_run();
    // 5 << 20 is 5,242,880 bytes: far past kBound, but under the 32 MiB body cap tested below.
    const std::size_t huge = std::size_t{5} << 20;
    const std::string parsed = "WAIT:1 || " + std::string(huge, 'r');
    // An unparseable reply (a parse-error row), a WAIT whose reasoning is huge, COMPLETE, and the
    // closing message: three rows and four requests.
    replies = {std::string(huge, 'z'), parsed, "COMPLETE || done", "Done."};
    std::vector<std::string> bodies;
    on_request = [&](std::size_t, const RecordedRequest& request) { bodies.push_back(request.body); };
    test_support::WholeLog log;

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    // 16 KiB, that is 16,384 bytes: the most a row, an event payload or a log line may hold.
    constexpr std::size_t kBound = 16 * 1024;
    const auto rows = steps();
    ASSERT_EQ(rows.size(), 3u);
    // A row without an explanation counts as empty.
    for (const auto& row : rows) EXPECT_LT(row.explanation.value_or("").size(), kBound);
    for (const auto& event : named("automation_step")) EXPECT_LT(event.payload.dump().size(), kBound);
    ASSERT_EQ(bodies.size(), 4u);
    for (std::size_t i = 1; i < bodies.size(); ++i)
        EXPECT_LT(bodies[i].size(), bodies[0].size() + kBound) << "request " << i;
    // The echo ends with the full length, e.g. "... [5242880 bytes in all]" for `huge`.
    const auto echoed = [](std::size_t size) { return fmt::format("... [{} bytes in all]", size); };
    EXPECT_NE(bodies[1].find(echoed(huge)), std::string::npos) << "the feedback echoes the unparsed reply";
    // parsed.size() is the 10 bytes of "WAIT:1 || " plus 5,242,880, so 5,242,890.
    EXPECT_NE(bodies[2].find(echoed(parsed.size())), std::string::npos) << "the model's own reply, sent back";
    EXPECT_NE(bodies[2].find(echoed(huge)), std::string::npos) << "the history's reasoning";
    EXPECT_NE(bodies[3].find(echoed(huge)), std::string::npos) << "the closing prompt's recent actions";
    std::size_t longest = 0;
    const std::string logged = log.text();
    // Splits the whole log on newlines and keeps the longest line's length.
    for (const auto line : std::views::split(logged, '\n')) longest = std::max(longest, std::ranges::size(line));
    EXPECT_LT(longest, kBound) << "no log line carries a reply whole";
    EXPECT_EQ(run_row().status, "completed");
}

// Commands whose arguments the model writes at any length: what they named is
// echoed into the history label, the result or error, the memory and the log,
// each time as a bounded prefix with its length, so every later request stays
// near its usual size and no row, event or log line holds the text.
TEST_F(StepLoop, ALongArgumentIsEchoedBoundedEverywhereItIsRepeated) {
    // 1 << 20 is 1,048,576 bytes of one argument.
    const std::size_t huge = std::size_t{1} << 20;
    const std::string text(huge, 'q');
    std::string chain = "EXCEL_BOLD:A1";
    // Ten thousand bold commands, A1 to A10000, joined by "|||" into one reply.
    for (int part = 2; part <= 10'000; ++part) chain += fmt::format("|||EXCEL_BOLD:A{}", part);
    // The run memory and the working memory each keep a long entry's first 35,000 bytes.
    constexpr std::size_t kKeptMemory = 2 * engine::memory_manager::kEntryBytes;
    // Each case: the reply, how much of the text may travel on in later requests and events, and a
    // cap on each log's total size.
    const struct {
        std::string reply;
        std::size_t kept;      // what the memory keeps of it, and so every later request and the clipboard
        std::size_t logged;    // the most the whole log may hold
    } cases[] = {
        {"LAUNCH:" + text + " || open it", 0, huge},
        {"PRESS:" + text + " || press it", 0, huge},
        {R"({"action_type": "LaunchApp", "app_name": ")" + text + R"(", "reasoning": "open"})", 0, huge},
        {"MEMORY_SAVE:" + text, kKeptMemory, huge},
        // Each part that runs logs its own two lines.
        {chain + " || bold them", 0, 10'000 * 400},
    };
    // Each case is a fresh run: state reset and memory cleared so one case's saved text never
    // reaches the next case's requests.
    for (const auto& [reply, kept, logged_at_most] : cases) {
        SCOPED_TRACE(reply.substr(0, 40));
        test_support::reset_run_state();
        engine::memory_manager::clear_memory();
        {
            // The server thread and event listeners share these, so they are reset under the
            // fixture's mutex.
            std::lock_guard lock(mutex);
            answered = 0;
            events.clear();
        }
        install_run();
        // The case's reply, then a WAIT so a later request carries the history, COMPLETE, and the
        // closing message.
        replies = {reply, "WAIT:1 || next", "COMPLETE || done", "Done."};
        std::vector<std::string> bodies;
        on_request = [&](std::size_t, const RecordedRequest& request) { bodies.push_back(request.body); };
        // A run log file, read back once the run has closed it.
        test_support::TempRunLog run_log(7, "Sign up");
        std::string logged;
        {
            test_support::WholeLog log;
            ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
            // The run log is closed while the WholeLog capture is still alive, and before its file
            // is read.
            engine::automation_log::close_automation_log_file();
            logged = log.text();
        }
        // The handler captures `bodies` by reference, and `bodies` ends with this iteration, so
        // the handler is cleared first.
        on_request = nullptr;

        constexpr std::size_t kBound = 16 * 1024;
        ASSERT_EQ(bodies.size(), 4u);
        for (std::size_t i = 1; i < bodies.size(); ++i)
            EXPECT_LT(bodies[i].size(), bodies[0].size() + kept + kBound) << "request " << i;
        for (const auto& row : steps()) EXPECT_LT(row.explanation.value_or("").size(), kBound);
        {
            std::lock_guard lock(mutex);
            for (const auto& event : events) EXPECT_LT(event.payload.dump().size(), kept + kBound) << event.name;
        }
        const std::string run_logged = test_support::read_file(run_log.path());
        // Applies the same checks to the process log and the run log file.
        for (const std::string* text_logged : {&std::as_const(logged), &run_logged}) {
            std::size_t longest = 0;
            for (const auto line : std::views::split(*text_logged, '\n'))
                longest = std::max(longest, std::ranges::size(line));
            EXPECT_LT(longest, kKeptMemory + kBound) << "no log line carries the text whole";
            // For a single long argument the cap is 1,048,576 bytes, less than one copy; for the
            // chain it is 10,000 × 400 = 4,000,000 bytes, 400 for each part's two lines.
            EXPECT_LT(text_logged->size(), logged_at_most) << "the log holds not one copy of the text";
        }
        // The chain has no single long argument whose length is echoed, so it skips this check.
        if (reply.starts_with("EXCEL_")) continue;
        // bodies[1], the request after the case's step, names the full 1,048,576 bytes.
        EXPECT_NE(bodies[1].find(fmt::format("... [{} bytes in all]", huge)), std::string::npos)
            << "the history names the text's length";
    }
}

TEST_F(StepLoop, AReplyPastTheBodyCapFailsWithAClearError) {
    install_run();
    // 33 << 20 is 34,603,008 bytes, 1 MiB over the cap named in the error.
    replies = {std::string(std::size_t{33} << 20, 'z')};

    auto ended = execute_reactive_loop(run.context);
    ASSERT_FALSE(ended.has_value());
    EXPECT_NE(ended.error().find("Reply body larger than the 32 MiB limit"), std::string::npos) << ended.error();
    // The loop fails before any decision is recorded, so no row is written.
    EXPECT_TRUE(steps().empty());
}

TEST_F(StepLoop, AThirdStuckOfARunFailsItsAction) {
    install_run();
    // Two replans are already counted; this STUCK raises the count to 3, past the limit, so the
    // replan is refused.
    REPLAN_COUNT = 2;
    replies = {"STUCK || blocked", "COMPLETE || done", "Done."};
    std::vector<std::string> bodies;
    on_request = [&](std::size_t, const RecordedRequest& request) { bodies.push_back(request.body); };

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    EXPECT_EQ(steps()[0].status, "failed");
    EXPECT_TRUE(
        steps()[0].error_message.value_or("").starts_with("Unable to replan: Maximum replan count exceeded"))
        << steps()[0].error_message.value_or("(none)");
    // The STUCK decision, COMPLETE, and the closing message; the refused replan sends no planner
    // request.
    ASSERT_EQ(bodies.size(), 3u) << "no planner request";
    EXPECT_NE(bodies[1].find(
                  "Unable to replan: Maximum replan count exceeded. Consider trying a different approach "
                  "or providing more details."),
              std::string::npos)
        << bodies[1];
    EXPECT_EQ(REPLAN_COUNT.load(), 3);
}

TEST_F(StepLoop, TypedTextReachesTheLogAsItsLength) {
    const std::size_t submit = submit_number();
    install_run();
    // submit - 1 targets the element numbered just before Submit; "hunter2secret" is 13
    // characters.
    replies = {"TYPE:" + std::to_string(submit - 1) + ":hunter2secret || fill it", "COMPLETE || done",
               "Done."};
    test_support::LogCapture log(core::logger_for("Vestrel::engine::automation_agent_engine"));

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    bool executing_logged = false;
    for (const auto& line : log.lines()) {
        if (line.find("Executing action: AgentAction { action_type: TypeText") != std::string::npos) {
            executing_logged = true;
            // The action's log line shows the text only as its length, 13.
            EXPECT_NE(line.find("[13 chars]"), std::string::npos) << line;
        }
        // No line about executing or typing carries the typed text.
        if (line.find("Executing action") != std::string::npos || line.find("typing") != std::string::npos) {
            EXPECT_EQ(line.find("hunter2secret"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(executing_logged);
}

TEST_F(StepLoop, StopDuringTheModelCallWritesNoStepRow) {
    install_run();
    replies = {"WAIT:1 || settle"};
    // The stop flag is raised while the first decision request is in flight, so its reply is never
    // acted on.
    on_request = [](std::size_t, const RecordedRequest&) { SHOULD_STOP_EXECUTION = true; };

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    EXPECT_TRUE(steps().empty());
    EXPECT_EQ(run_row().status, "stopped");
    EXPECT_EQ(named("automation_stopped").size(), 1u);
    EXPECT_TRUE(named("playback_status").empty()) << "a stop reports progress 0";
}

// A stop that comes while the closing message is written ends the run as
// stopped: the COMPLETE step fails with the stop's reason and no closing
// message is kept or sent. One that comes once the run has closed finds it
// completed and leaves it so. Never both.
TEST_F(StepLoop, AStopDuringTheClosingMessageIsAStopNotACompletion) {
    // Two orders: the stop while the closing-message request is in flight, or the stop after the
    // loop has returned.
    for (const bool during_the_message : {true, false}) {
        SCOPED_TRACE(during_the_message ? "stop while the message is written" : "stop after the run");
        test_support::reset_run_state();
        {
            std::lock_guard lock(mutex);
            answered = 0;
            events.clear();
        }
        install_run();
        replies = {"COMPLETE || done", "Done."};
        // What the stop command does to the run: its stop, then the run closed.
        const auto stop_command = [&] {
            SHOULD_STOP_EXECUTION = true;
            finalize_execution_run(run.context, "stopped", std::nullopt);
        };
        on_request = [&](std::size_t n, const RecordedRequest&) {
            // Index 1 is the second request, the closing message's.
            if (n == 1 && during_the_message) stop_command();
        };

        ASSERT_TRUE(execute_reactive_loop(run.context).has_value()) << "a stop is no failure of the run";
        if (!during_the_message) stop_command();

        const auto rows = steps();
        ASSERT_EQ(rows.size(), 1u);
        const auto row = run_row();
        // The count is 1 in both orders, so finalize_execution_run itself adds no
        // automation_stopped event.
        EXPECT_EQ(named("automation_stopped").size(), 1u) << "the engine's closing event";
        if (during_the_message) {
            EXPECT_EQ(row.status, "stopped");
            EXPECT_EQ(rows[0].status, "failed");
            EXPECT_EQ(rows[0].error_message, "Run stopped before this step finished");
            EXPECT_FALSE(row.completion_message.has_value());
            EXPECT_TRUE(named("automation_completion_message").empty());
        } else {
            // Finalizing with "stopped" after the run has completed leaves it completed.
            EXPECT_EQ(row.status, "completed");
            EXPECT_EQ(rows[0].status, "completed");
            EXPECT_FALSE(rows[0].error_message.has_value());
            EXPECT_EQ(row.completion_message, "Done.");
            EXPECT_EQ(named("automation_completion_message").size(), 1u);
        }
    }
}

// With task data switched on, the extraction's lines reach the run log before
// the run is closed, and the closing events come in their order: the closing
// message, then the 100 % progress and "automation_stopped".
TEST_F(StepLoop, TheExtractionIsLoggedBeforeTheRunCloses) {
    install_run();
    ASSERT_TRUE(settings::access::write_setting(run.store, "store_task_data", "true"));
    // The memory save, COMPLETE, the closing message, then the extraction's JSON reply with one
    // record.
    replies = {"MEMORY_SAVE:The newsletter costs 42 euros a year || keep the price", "COMPLETE || done", "Done.",
               R"({"has_useful_data": true, "reasoning": "a price", "records": [{"record_name": "Newsletter", )"
               R"("record_type": "product", "source_context": "site", "data": {"price": "42 euros"}}]})"};

    // Runs the loop while capturing the logs, including the run log's text.
    const auto logged = this->logged([&] { ASSERT_TRUE(execute_reactive_loop(run.context).has_value()); });

    // A missing line gives npos, the largest size_t, so the EXPECT_LT checks below also fail on
    // absence.
    const auto at = [&](std::string_view line) { return logged.run_log.find(line); };
    const auto end = at("=== Log ended");
    ASSERT_NE(end, std::string::npos) << logged.run_log;
    for (const auto line : {"Extracting structured data from memory for storage",
                            "TOKENS - Step: DATA_EXTRACTION", "Stored 1 extracted data records: "}) {
        EXPECT_LT(at(line), end) << line << "\n" << logged.run_log;
    }
    // Searching past the first "=== Log ended" finds no second one.
    EXPECT_EQ(logged.run_log.find("=== Log ended", end + 1), std::string::npos) << "the log closes once";
    // The exact order: two step events, the closing message, progress, then the stop event.
    EXPECT_EQ(names(), (std::vector<std::string>{"automation_step", "automation_step", "automation_completion_message",
                                                 "playback_status", "automation_stopped"}));
    EXPECT_EQ(run_row().status, "completed");
    EXPECT_EQ(steps().back().status, "completed");
}

// A stop while the re-planner writes its plan ends its call at once: the run
// ends stopped, the automation keeps its plan and the STUCK step fails with the
// stop's reason. The planner's answer is held for far longer than the check waits.
TEST_F(StepLoop, AStopDuringTheReplanEndsItAtOnceAndKeepsThePlan) {
    install_run();
    // Reads nl_description of the first automations row, "(none)" when it is NULL.
    const auto plan_of = [&] {
        return run.store
            .db([&](SQLite::Database& db) {
                return db.execAndGet("SELECT COALESCE(nl_description, '(none)') FROM automations").getString();
            })
            .value();
    };
    const std::string plan = plan_of();
    // Replaces the scripted replies for this test: the first request gets a STUCK, every later
    // one, the planner's, stalls before any headers.
    server.on("POST", "/v1/messages", [&](const RecordedRequest&) {
        std::size_t n = 0;
        {
            std::lock_guard lock(mutex);
            // The handler runs on the server's thread, so the counter is read and bumped under the
            // mutex.
            n = answered++;
        }
        if (n == 0) return MockResponse::json(200, test_support::claude_reply("STUCK || the form is gone"));
        return MockResponse::with_fault(test_support::Fault::stall_before_headers);
    });
    std::stop_source stop;
    // A copy of the run's context with its own stop token, so the test can cancel the stalled
    // planner call.
    engine::RunContext context = run.context;
    context.stop = stop.get_token();
    std::atomic<bool> ended{false};
    // The loop runs on its own thread, since the planner's call blocks it until the stop.
    std::jthread playing([&] {
        EXPECT_TRUE(execute_reactive_loop(context).has_value());
        ended = true;
    });
    // Two requests: the STUCK decision and the planner's.
    ASSERT_TRUE(server.wait_for_requests(2));
    // What the stop command does: the stop, then the run closed.
    SHOULD_STOP_EXECUTION = true;
    // Requesting the token's stop is what cuts the stalled call short.
    stop.request_stop();
    finalize_execution_run(context, "stopped", std::nullopt);
    // Ten seconds is the limit; waiting out the stall would miss it.
    EXPECT_TRUE(test_support::wait_until([&] { return ended.load(); }, std::chrono::seconds(10)))
        << "the run waited for the planner";
    // Joined before the checks, so every write of the loop is done.
    playing.join();

    EXPECT_EQ(run_row().status, "stopped");
    // The automation's plan is the one read before the run.
    EXPECT_EQ(plan_of(), plan);
    EXPECT_TRUE(named("automation_replanned").empty());
    const auto rows = steps();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "failed");
    EXPECT_EQ(rows[0].error_message, "Run stopped before this step finished");
}

TEST_F(StepLoop, StopAfterTheStepRowExecutesNothing) {
    const std::size_t submit = submit_number();
    install_run();
    replies = {"CLICK:" + std::to_string(submit) + " || press Submit"};
    // Raises the stop flag when the step's event fires: after the row is written, before the click
    // is carried out.
    run.events.listen("automation_step", [](const json&) { SHOULD_STOP_EXECUTION = true; });

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    const auto rows = steps();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "failed") << "the action was never carried out";
    EXPECT_EQ(rows[0].error_message, "Stopped before the action ran");
    EXPECT_EQ(presses_of("submit"), 0u);
    EXPECT_EQ(run_row().status, "stopped");
}

// A stop in the middle of a WAIT ends the run; how long it waited reaches the
// step's row and the run log, and the step keeps its one event. The run's clock here moves only when
// the test moves it: sleeps before the wait are let through, then the wait is
// held 7.5 s and stopped.
TEST_F(StepLoop, AStopDuringAWaitReportsTheTimeWaited) {
    install_run();
    // A WAIT of 300 seconds, far longer than the 7.5 s at which the stop comes.
    replies = {"WAIT:300 || let the page load"};
    test_support::TempRunLog run_log(7, "Sign up");
    ASSERT_TRUE(run_log.opened());
    core::Result<void> ended = core::fail("not ended");
    // Runs the loop under the helper, which stops the first action after 7,500 ms of test time.
    stop_during_the_first_action([&](const engine::RunContext& context) { ended = execute_reactive_loop(context); },
                                 std::chrono::milliseconds(7500));
    ASSERT_TRUE(ended.has_value()) << ended.error();
    engine::automation_log::close_automation_log_file();

    // 7,500 ms is reported in whole seconds, so 7s.
    const std::string waited = "Waited 7s of 300s before a stop";
    const auto rows = steps();
    ASSERT_EQ(rows.size(), 1u);
    // A WAIT cut short by a stop ends completed, with its time waited kept in error_message.
    EXPECT_EQ(rows[0].status, "completed");
    EXPECT_EQ(rows[0].error_message, waited);
    const auto step_events = named("automation_step");
    ASSERT_EQ(step_events.size(), 1u) << "one event per step, whose status is always \"executing\"";
    EXPECT_EQ(step_events[0].payload.at("status"), "executing");
    EXPECT_EQ(step_events[0].payload.at("explanation"), "let the page load");
    EXPECT_NE(test_support::read_file(run_log.path()).find(waited), std::string::npos);
    EXPECT_EQ(run_row().status, "stopped");
}

// The stop command closes the run (failing its steps still executing) while
// the step's own end is written: each writer of a step's end, with the close
// before it and after it. The first end recorded stays (a stopped step never
// reads "completed", a completed one never fails afterwards), but for the
// WAIT a stop cut short, whose account of the time waited stands either way.
TEST_F(StepLoop, AStepsEndIsWrittenOnceWhereverTheStopsCloseOfTheRunFalls) {
    // A 300-second WAIT, passed to report_cut_short_step as the action cut short.
    const engine::types::AgentAction wait{
        .action_type = engine::types::ActionType::WaitTime,
        .parameters = std::map<std::string, std::string>{{"wait_time", "300"}}};
    const std::string waited = "Waited 2s of 300s before a stop";
    const std::string stopped = "Run stopped before this step finished";
    struct Case {
        const char* writer;
        std::function<void(std::int64_t step)> end;
        bool close_first;
        std::string status;
        std::optional<std::string> error;
    };
    // The three writers of a step's end: success, failure with a reason, and a cut-short WAIT
    // followed by a success.
    const auto completed = [&](std::int64_t step) { finish_step_row(run.context, step, std::nullopt); };
    const auto failed = [&](std::int64_t step) { finish_step_row(run.context, step, "Element 4 not found"); };
    const auto cut_short = [&](std::int64_t step) {
        report_cut_short_step(run.context, step, wait, waited);
        finish_step_row(run.context, step, std::nullopt);
    };
    // Close first: completed and failed both take the stop's reason. End first: the step's own
    // outcome stays. Cut short: completed with its time waited either way.
    const Case cases[] = {
        {"completed", completed, true, "failed", stopped},
        {"completed", completed, false, "completed", std::nullopt},
        {"failed", failed, true, "failed", stopped},
        {"failed", failed, false, "failed", "Element 4 not found"},
        {"cut short", cut_short, true, "completed", waited},
        {"cut short", cut_short, false, "completed", waited},
    };
    // The run's stop is requested once and stays in force for every case.
    run.stop.request_stop();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.writer) +
                     (c.close_first ? ", the close first" : ", the step's end first"));
        install_run();
        // Writes a step row directly, number 0, so the writers act on a row without running the
        // loop.
        const auto step =
            repository::run_records::record_action_step(run.store, run_id, 0, "let it load", std::nullopt);
        ASSERT_TRUE(step);
        const auto close = [&] { finalize_execution_run(run.context, "stopped", std::nullopt); };
        if (c.close_first) close();
        c.end(*step);
        if (!c.close_first) close();

        const auto rows = steps();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].status, c.status);
        EXPECT_EQ(rows[0].error_message, c.error);
        EXPECT_EQ(run_row().status, "stopped");
    }
}

// A stop ends a long typing between two characters and a click list between two
// clicks: the action ends moments later in test time (where the whole action
// would take minutes), its row is closed and the run ends "stopped".
TEST_F(StepLoop, AStopEndsALongTypingBetweenTwoCharacters) {
    const std::size_t submit = submit_number();
    install_run();
    // 2,000 'a' characters into the field before Submit.
    replies = {fmt::format("TYPE:{}:{} || fill it", submit - 1, std::string(2000, 'a'))};
    std::size_t keys = 0;
    std::chrono::nanoseconds stopped_at{};
    // Counts key presses; at the 100th it notes the process clock and requests the run's stop.
    const auto hook = (*desktop)->add_key_hook([&](const platform::desktop::KeyHookEvent& key) {
        if (!key.press || ++keys != 100) return;
        stopped_at = process_clock->elapsed();
        run.stop.request_stop();
    });
    ASSERT_TRUE(hook.has_value());

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    (*desktop)->remove_key_hook(*hook);
    EXPECT_EQ(keys, 100u) << "no character after the stop";
    // Less than a second of process-clock time passes between the stop and the loop's return.
    EXPECT_LT(process_clock->elapsed() - stopped_at, std::chrono::seconds(1));
    const auto rows = steps();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "failed");
    EXPECT_EQ(rows[0].error_message, "Typing stopped after 100 of 2000 characters");
    EXPECT_EQ(run_row().status, "stopped");
}

// Typing has no length bound in a standard run: a paragraph of 20,000 bytes
// and an address as long reach their fields whole, key by key (the test clock
// keeps the key pace from taking real time), and the step succeeds.
TEST_F(StepLoop, LongTextsAreTypedWholeIntoTheirFields) {
    // é and — take more than one byte each, so sizes here are in bytes, not characters.
    const std::string sentence = "Sales rose in every région — again. ";
    std::string paragraph;
    while (paragraph.size() + sentence.size() < 20'000) paragraph += sentence;
    // The loop stops before the next sentence would reach 20,000 bytes; resize then pads with 'x'
    // to exactly 20,000.
    paragraph.resize(20'000, 'x');
    // The URL prefix plus 20,000 'q' characters.
    const std::string address = "https://example.test/search?q=" + std::string(20'000, 'q');
    const struct {
        std::string fixture;
        std::string field_role;
        std::string field_id;
        std::string command;
        std::string text;
    } cases[] = {
        {"document_editor.json", "AXTextArea", "body", "TYPE", paragraph},
        {"browser.json", "AXTextField", "address", "URL", address},
    };
    for (const auto& [fixture, role, id, command, text] : cases) {
        SCOPED_TRACE(command);
        test_support::reset_run_state();
        {
            std::lock_guard lock(mutex);
            answered = 0;
            events.clear();
        }
        // Drops the previous desktop before loading this case's desktop file.
        desktop.reset();
        desktop.emplace(platform::desktop::SimulatedDesktop::from_file(
                            (test_support::suite_dir("desktop") / "fixtures" / fixture).string())
                            .value());
        // The element number of the field whose role matches the case.
        const std::size_t field = number_of([&](const auto& element) { return element.role == role; });
        install_run();
        replies = {fmt::format("{}:{}:{} || enter it", command, field, text), "COMPLETE || done", "Done."};
        std::vector<std::string> bodies;
        on_request = [&](std::size_t, const RecordedRequest& request) { bodies.push_back(request.body); };

        ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
        on_request = nullptr;
        // The field's AXValue, read back by the field's id.
        const auto value = (*desktop)->stored(id, "AXValue");
        ASSERT_TRUE(value && std::holds_alternative<std::string>(*value));
        EXPECT_EQ(std::get<std::string>(*value), text);
        const auto rows = steps();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].status, "completed") << rows[0].error_message.value_or("");
        EXPECT_EQ(run_row().status, "completed");
        // What repeats the text stays an echo.
        ASSERT_EQ(bodies.size(), 3u);
        EXPECT_EQ(bodies[1].find(text), std::string::npos) << "the history shows the text cut";
        // 4,096 bytes, tighter than the 16 KiB bound of the other tests.
        EXPECT_LT(rows[0].explanation.value_or("").size(), 4096u);
        // Held to the end of the iteration while the events are read.
        std::lock_guard lock(mutex);
        for (const auto& event : events) EXPECT_LT(event.payload.dump().size(), 4096u) << event.name;
    }
}

// A step that fails says why in its row, the text the front end shows: an
// action the platform refuses, an application that is not there, an
// unreadable reply.
// A whole run with two terminal steps, whose policy file is set to Deny by hand
// between them: the first command runs, the second is refused as the file
// now says, and the run goes on to its end.
TEST_F(StepLoop, APolicySetToDenyByHandBetweenTwoTerminalStepsRefusesTheSecond) {
    namespace permissions = engine::terminal::permissions;
    // HOME points at a temporary folder, so the policy file is written and read there.
    test_support::TempDir home;
    test_support::ScopedEnv env{{"HOME", home.path().string()}};
    // Permission and terminal state are reset before the run, and again at the end, so no other
    // test inherits them.
    permissions::reset_permissions();
    engine::terminal::executor::reset_terminal_state();
    // Starts from the default policy, under which the first pwd runs.
    ASSERT_TRUE(test_support::save_policy(permissions::TerminalPermissions::defaults()));
    const auto file = *permissions::config_path();
    install_run();
    replies = {"TERMINAL_RUN:pwd || where", "TERMINAL_RUN:pwd || where again", "COMPLETE || done", "Done."};
    std::vector<std::string> bodies;
    // After the second request arrives, that is once the first command has run, the file's
    // security mode is set to deny.
    on_request = [&](std::size_t n, const RecordedRequest& request) {
        bodies.push_back(request.body);
        if (n != 1) return;
        auto policy = json::parse(test_support::read_file(file));
        policy["security_mode"] = "deny";
        std::ofstream(file) << policy.dump(2);
    };

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    const auto rows = steps();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].status, "completed");
    EXPECT_EQ(rows[1].status, "failed");
    EXPECT_NE(rows[1].error_message.value_or("").find("Security mode: Deny"), std::string::npos)
        << rows[1].error_message.value_or("(none)");
    ASSERT_EQ(bodies.size(), 4u);
    // The run's clock moves by itself, so the first command is soon counted as still running.
    EXPECT_EQ(bodies[1].find("Command denied"), std::string::npos) << bodies[1];
    // bodies[2], the request after the second command, carries the refusal and the mode that
    // caused it.
    EXPECT_NE(bodies[2].find("Command denied: Command 'pwd' is not in the allowlist. Security mode: Deny"),
              std::string::npos)
        << bodies[2];
    EXPECT_EQ(run_row().status, "completed");
    permissions::reset_permissions();
    engine::terminal::executor::reset_terminal_state();
}

TEST_F(StepLoop, AFailedStepRowCarriesItsReason) {
    // Each case: the scripted replies, which row must fail, and a part of its reason.
    const struct {
        std::vector<std::string> replies;
        std::size_t row;
        std::string reason;
    } cases[] = {
        {{"EXCEL_SET_CELL:A1:5 || x"},
         0,
         "Excel command failed: AppleScript is not available on this platform"},
        {{"LAUNCH:No Such App || open it"}, 0, "No Such App"},
        {{"just some words"}, 0, "Invalid command format. Response: 'just some words'"},
    };
    for (const auto& [scripted, row, reason] : cases) {
        SCOPED_TRACE(scripted.front());
        test_support::reset_run_state();
        {
            std::lock_guard lock(mutex);
            answered = 0;
        }
        install_run();
        replies = scripted;
        // COMPLETE and the closing message follow, so every case ends normally.
        replies.insert(replies.end(), {"COMPLETE || done", "Done."});

        ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
        const auto rows = steps();
        ASSERT_GT(rows.size(), row);
        EXPECT_EQ(rows[row].status, "failed");
        EXPECT_NE(rows[row].error_message.value_or("").find(reason), std::string::npos)
            << rows[row].error_message.value_or("(none)");
        // Any failed row in the run has a non-empty reason.
        for (const auto& each : rows) {
            if (each.status == "failed") {
                EXPECT_FALSE(each.error_message.value_or("").empty()) << each.step_number;
            }
        }
    }
}

TEST_F(StepLoop, AStopEndsAClickListBetweenTwoClicks) {
    const std::string submit = std::to_string(submit_number());
    install_run();
    std::string targets = submit;
    // kMostElementsPerAction copies of Submit joined by ":::", the most one click list may hold.
    for (std::size_t i = 1; i < kMostElementsPerAction; ++i) targets += ":::" + submit;
    replies = {"CLICK:" + targets + " || press it again and again"};
    std::size_t presses = 0;
    std::chrono::nanoseconds stopped_at{};
    // Each Submit press changes a value; at the third change the run's stop is requested.
    const auto observer = (*desktop)->add_observer(
        (*desktop)->front_application()->pid, {"AXValueChanged"},
        [&](const platform::desktop::Element&, const std::string&) {
            if (++presses != 3) return;
            // The time of the stop, as the process clock plus the run's clock.
            stopped_at = process_clock->elapsed() + run.clock.elapsed();
            run.stop.request_stop();
        });
    ASSERT_TRUE(observer.has_value());

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    (*desktop)->remove_observer(*observer);
    EXPECT_EQ(presses_of("submit"), 3u) << "no click after the stop";
    EXPECT_LT(process_clock->elapsed() + run.clock.elapsed() - stopped_at, std::chrono::seconds(1));
    const auto rows = steps();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "failed");
    // Three clicks ran, so the message names click 4 of kMostElementsPerAction.
    EXPECT_EQ(rows[0].error_message,
              fmt::format("Multi-click stopped before click 4/{}", kMostElementsPerAction));
    EXPECT_EQ(run_row().status, "stopped");
}

TEST_F(StepLoop, MessagesSentDuringTheDecisionDropItAndReachTheNextRequest) {
    install_run();
    replies = {"WAIT:1 || first", "COMPLETE || done", "Done."};
    std::vector<std::string> bodies;
    // Two user messages are sent while the first decision is in flight; that decision is dropped
    // and the messages go into the next request.
    on_request = [&](std::size_t n, const RecordedRequest& request) {
        bodies.push_back(request.body);
        if (n == 0) {
            ASSERT_TRUE(send_user_message("use the other form"));
            ASSERT_TRUE(send_user_message("and hurry"));
        }
    };

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    ASSERT_GE(bodies.size(), 2u);
    const auto messages = json::parse(bodies[1]).at("messages");
    // The second-to-last message holds the injected text; dump() escapes its newlines as
    // backslash-n.
    const std::string injected = messages.at(messages.size() - 2).at("content").dump();
    const auto first = injected.find("] use the other form\\n[");
    EXPECT_NE(injected.find("⚠️ USER MESSAGE"), std::string::npos) << injected;
    EXPECT_NE(first, std::string::npos) << injected;
    EXPECT_NE(injected.find("] and hurry", first), std::string::npos) << injected;
    const auto rows = steps();
    // The dropped WAIT leaves no row, so the one row is the COMPLETE's, explaining "done".
    ASSERT_EQ(rows.size(), 1u) << "the first decision is dropped without a row";
    EXPECT_EQ(rows[0].explanation, "done");
}

TEST_F(StepLoop, WithoutAnExecutionStateTheRunCompletesAtOnce) {
    // No install_run, so the loop has no execution state: it sends no request and emits only the
    // two closing events.
    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{"playback_status", "automation_stopped"}));
}

TEST_F(StepLoop, ThreeUnparseableRepliesEndTheLoopWithTheDecisionsError) {
    install_run();
    // Three unparseable replies in a row; no COMPLETE ever comes.
    replies = {"I am not sure.", "Still thinking.", "No idea."};

    auto ended = execute_reactive_loop(run.context);
    ASSERT_FALSE(ended.has_value());
    EXPECT_TRUE(
        ended.error().starts_with("Automation terminated after 3 consecutive parse errors. Last error: "))
        << ended.error();
    EXPECT_TRUE(named("automation_stopped").empty());
    // The loop leaves the run row "running" when it fails.
    EXPECT_EQ(run_row().status, "running") << "the caller closes a failed run";
}

// COMPLETE ends a run only as a whole command word: a line that merely begins
// with it is prose, and the click after it happens.
struct CompleteWordCase {
    // Names the case in the test's name.
    const char* kind;
    // The line placed before the CLICK line in the first reply.
    const char* first_line;
    // Whether the first line is prose, so the click runs.
    bool clicked;
};

class CompleteWord : public StepLoop, public testing::WithParamInterface<CompleteWordCase> {};

TEST_P(CompleteWord, EndsTheRunOnlyAsAWholeWord) {
    const std::string submit = std::to_string(submit_number());
    install_run();
    // The case's first line, then a CLICK on Submit, then COMPLETE and the closing message.
    replies = {fmt::format("{}\nCLICK:{} || press Submit", GetParam().first_line, submit), "COMPLETE || done",
               "Done."};

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    EXPECT_EQ(presses_of("submit"), GetParam().clicked ? 1u : 0u);
    const auto rows = steps();
    // When the first line ends the run, only its row exists and no CLICK row is written.
    ASSERT_EQ(rows.size(), GetParam().clicked ? 2u : 1u);
    if (GetParam().clicked) {
        EXPECT_EQ(rows[0].explanation, "press Submit");
    }
    EXPECT_EQ(run_row().status, "completed");
}

INSTANTIATE_TEST_SUITE_P(
    ReplyLines, CompleteWord,
    testing::Values(CompleteWordCase{"lower case letters after it", "COMPLETEly done, now click", true},
                    CompleteWordCase{"a digit after it", "COMPLETE1 of 2", true},
                    CompleteWordCase{"inside a word", "The data is INCOMPLETE", true},
                    CompleteWordCase{"the whole word with a colon", "COMPLETE: all rows copied", false},
                    CompleteWordCase{"the whole word with a full stop", "COMPLETE.", false}),
    [](const testing::TestParamInfo<CompleteWordCase>& info) {
        // The case's kind, with spaces turned to underscores, names the test.
        std::string name = info.param.kind;
        std::ranges::replace(name, ' ', '_');
        return name;
    });

// However the loop handles a step, its row ends "completed" or "failed" by the
// time the run ends. "{submit}" in a reply stands for the Submit button's number.
struct StepRowCase {
    const char* kind;
    std::vector<std::string> replies;
    std::vector<std::string> statuses;
};

class StepRowEnd : public StepLoop, public testing::WithParamInterface<StepRowCase> {};

TEST_P(StepRowEnd, EveryRowEndsCompletedOrFailed) {
    const std::string submit = std::to_string(submit_number());
    install_run();
    for (std::string reply : GetParam().replies) {
        // Replaces each "{submit}", 8 bytes long, with the Submit number; each search restarts at
        // the front, which ends once none is left.
        for (auto at = reply.find("{submit}"); at != std::string::npos; at = reply.find("{submit}"))
            reply.replace(at, 8, submit);
        replies.push_back(reply);
    }
    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    std::vector<std::string> statuses;
    for (const auto& row : steps()) statuses.push_back(row.status);
    EXPECT_EQ(statuses, GetParam().statuses);
}

// The third identical click is suppressed as a failed row; a FULL_TEXT review and the reply after
// it give one row between them.
INSTANTIATE_TEST_SUITE_P(
    LoopHandledKinds, StepRowEnd,
    testing::Values(
        StepRowCase{"memory save", {"MEMORY_SAVE:Price is 42 || note", "COMPLETE || done", "Done."},
                    {"completed", "completed"}},
        StepRowCase{"parse error", {"I am not sure.", "COMPLETE || done", "Done."}, {"failed", "completed"}},
        StepRowCase{"suppressed duplicate click",
                    {"CLICK:{submit}:::{submit} || a", "CLICK:{submit}:::{submit} || b",
                     "CLICK:{submit}:::{submit} || c", "COMPLETE || done", "Done."},
                    {"completed", "completed", "failed", "completed"}},
        StepRowCase{"full text review and its command",
                    {"FULL_TEXT || look", "CLICK:{submit} || go", "COMPLETE || done", "Done."},
                    {"completed", "completed"}},
        StepRowCase{"full text review and a memory save",
                    {"FULL_TEXT || look", "MEMORY_SAVE:Seen it || note", "COMPLETE || done", "Done."},
                    {"completed", "completed"}}),
    [](const testing::TestParamInfo<StepRowCase>& info) {
        // As above, the kind with spaces turned to underscores names the test.
        std::string name = info.param.kind;
        std::ranges::replace(name, ' ', '_');
        return name;
    });

}  // namespace
