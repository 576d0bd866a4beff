// The terminal actions of a step, called directly: what the model is told, the
// approval question shown while a command waits, and the notes left behind.
#include "engine/automation_agent_engine/terminal_actions.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <span>
#include <thread>

#include "core/typed_secrets.hpp"
#include "engine/terminal/approval_responder.hpp"
#include "engine/terminal/executor/process_registry.hpp"
#include "engine/terminal/terminal_world.hpp"
#include "support/manual_clock.hpp"

namespace engine::automation_agent_engine {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using terminal::executor::ExecutionResult;
using terminal_test::ApprovalResponder;
using terminal_test::TerminalWorld;

// Builds an action with no app or target. The reasoning defaults to "because" and is what the
// approval request carries as its reason.
types::AgentAction action(types::ActionType type, std::map<std::string, std::string> parameters,
                          std::string reasoning = "because") {
    return types::AgentAction{.action_type = type,
                              .app_name = std::nullopt,
                              .target_element = std::nullopt,
                              .parameters = std::move(parameters),
                              .reasoning = std::move(reasoning)};
}

// Collects the notes of one call.
struct Notes {
    // The sinks capture this, so a Notes object must outlive every ActionNotes it hands out.
    ActionNotes sinks() {
        return {.append_to_working_memory = [this](std::string_view n) { add(working, n); },
                .save_to_run_memory = [this](std::string_view n) { add(run_memory, n); },
                .write_run_log = [this](std::string_view n) { add(run_log, n); }};
    }
    void add(std::vector<std::string>& to, std::string_view note) {
        // The lock lets the sinks be called from more than one thread while appending to the same
        // vectors.
        std::lock_guard lock(mutex);
        to.emplace_back(note);
    }
    std::mutex mutex;
    std::vector<std::string> working, run_memory, run_log;
};

class TerminalActions : public testing::Test {
protected:
    TerminalWorld world;
    // The responder is built from world, so world must be declared, and therefore constructed,
    // before it.
    ApprovalResponder responder{world};
    Notes notes;
};

TEST_F(TerminalActions, ACommandThatNeedsApprovalRunsOnceTheUserAllowsIt) {
    responder.answer = ApprovalResponder::always("allow");
    // The compound command reaches the approval question. The request's executable is its first
    // word, "true".
    auto outcome = terminal_run(
        world.run,
        action(types::ActionType::TerminalRun, {{"command", "true && echo hello"}}, "print a greeting"),
        notes.sinks());
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, "Command completed (exit 0): hello");

    ASSERT_EQ(responder.count(), 1u);
    const json request = responder.requests()[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : request.items()) keys.push_back(key);
    // Exactly seven keys are present, so any extra field in the approval request fails this test.
    EXPECT_EQ(keys.size(), 7u);
    for (auto key :
         {"request_id", "command", "executable", "resolved_path", "working_dir", "timestamp", "reason"})
        EXPECT_TRUE(request.contains(key)) << key;
    EXPECT_EQ(request["command"], "true && echo hello");
    EXPECT_EQ(request["executable"], "true");
    EXPECT_EQ(request["reason"], "print a greeting");
    // The working directory reported to the user is the world's workspace.
    EXPECT_EQ(request["working_dir"], world.workspace().string());
    EXPECT_TRUE(request["timestamp"].is_number_integer());
    EXPECT_EQ(notes.run_log, std::vector<std::string>{"Terminal command: true && echo hello"});
}

TEST_F(TerminalActions, TheOutcomeOfEachKindOfResult) {
    // Every result starts with process id "p1", and each case changes only the fields it tests.
    auto result = [](auto&& change) {
        ExecutionResult r;
        r.process_id = "p1";
        change(r);
        return r;
    };
    // 30,001 bytes is one over the limit: the outcome keeps 30,000 bytes, then "..." and the total
    // count.
    const std::string ascii(30'001, 'a');
    // The text is 29,999 bytes of 'a', then 2 bytes of é, then 4 bytes of "tail", for 30,005 in
    // all. Cutting at 30,000 would split é, so the cut falls back to 29,999, while the note still
    // reports 30,005.
    const std::string split = std::string(29'999, 'a') + "é" + "tail";
    struct Case {
        std::string name;
        ExecutionResult result;
        bool ok;
        std::string text;
    };
    // A denial without error text reads "Permission denied". A failure without an exit code
    // reports -1, and one without error text reads "Unknown error".
    const Case cases[] = {
        {"refused without a reason", result([](auto& r) { r.denied = true; }), false,
         "Command denied: Permission denied"},
        {"refused", result([](auto& r) { r.denied = true, r.error = "Command denied by user"; }), false,
         "Command denied: Command denied by user"},
        {"no output", result([](auto& r) { r.success = true, r.exit_code = 0; }), true,
         "Command completed (exit 0): Command completed with no output"},
        {"stderr only, cleaned",
         result([](auto& r) { r.success = true, r.exit_code = 0, r.stderr_text = "\x1b[32mok\x1b[0m\r\n"; }),
         true, "Command completed (exit 0): ok"},
        {"failed, no stderr",
         result([](auto& r) { r.exit_code = 2, r.error = "Process exited with code 2"; }), false,
         "Command failed (exit 2): Process exited with code 2"},
        {"failed, no exit code", result([](auto& r) { r.error = "Failed to spawn process: x"; }), false,
         "Command failed (exit -1): Failed to spawn process: x"},
        {"failed, no error text", result([](auto& r) { r.exit_code = 1; }), false,
         "Command failed (exit 1): Unknown error"},
        {"failed with stderr", result([](auto& r) {
             // Stderr follows the error after "\nStderr:\n", with its leading "^C" and trailing
             // newline removed, leaving "bad".
             r.exit_code = 1, r.error = "Process exited with code 1", r.stderr_text = "^Cbad\n";
         }),
         false, "Command failed (exit 1): Process exited with code 1\nStderr:\nbad"},
        {"30,001 bytes", result([&](auto& r) { r.success = true, r.exit_code = 0, r.stdout_text = ascii; }),
         true,
         "Command completed (exit 0): " + std::string(30'000, 'a') +
             "...\n[Output truncated, 30001 total chars]"},
        {"the cut falls inside a character",
         result([&](auto& r) { r.success = true, r.exit_code = 0, r.stdout_text = split; }), true,
         "Command completed (exit 0): " + std::string(29'999, 'a') +
             "...\n[Output truncated, 30005 total chars]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = terminal_run_outcome("cmd", c.result, notes.sinks());
        ASSERT_EQ(outcome.has_value(), c.ok);
        EXPECT_EQ(c.ok ? *outcome : outcome.error(), c.text);
    }
    // None of these results is backgrounded, so no working-memory note is written.
    EXPECT_TRUE(notes.working.empty());
}

TEST_F(TerminalActions, AnAutoBackgroundedCommandLeavesANoteAndShowsTheStartOfItsOutput) {
    ExecutionResult r;
    r.process_id = "p7";
    r.success = r.backgrounded = true;
    // The output is 4,999 bytes of 'x' plus a 2-byte é. The shown output is capped at 5,000 bytes,
    // so the cut would split é and falls back to 4,999.
    r.stdout_text = std::string(4'999, 'x') + "é" + "more";
    auto outcome = terminal_run_outcome("npm run dev", r, notes.sinks());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome,
              "Command still running after 30s — auto-backgrounded (ID: p7). Use TERMINAL_READ:p7 to check "
              "output, or "
              "TERMINAL_KILL:p7 to stop. Output so far:\n" +
                  std::string(4'999, 'x'));
    // An auto-backgrounded command leaves a working-memory note, so later steps can find its id.
    EXPECT_EQ(notes.working, std::vector<std::string>{"Background process (auto): npm run dev (ID: p7)"});
}

TEST_F(TerminalActions, CodingAgentTextIsUsedAsItIsAndNotedInTheRunMemory) {
    ExecutionResult r;
    r.success = true;
    r.exit_code = 0;
    r.stdout_text = "raw stream";
    // The coding-agent text is 3,100 'z' after its escape codes, and it replaces stdout in the
    // outcome.
    r.claude_output = "\x1b[1mAnswer\x1b[0m " + std::string(3'100, 'z');
    auto outcome = terminal_run_outcome("claude -p hi", r, notes.sinks());
    ASSERT_TRUE(outcome);
    // Unlike stderr, this text is used as it is, with its ANSI codes kept.
    EXPECT_EQ(*outcome, "Command completed (exit 0): " + *r.claude_output);
    ASSERT_EQ(notes.run_memory.size(), 1u);
    // The run-memory note keeps only the first 3,000 characters of that text, prefixed with the
    // command.
    EXPECT_EQ(notes.run_memory[0], "[CLAUDE CLI] claude -p hi: " + r.claude_output->substr(0, 3'000));
}

TEST_F(TerminalActions, ABackgroundProcessIsCheckedReadAndKilledByItsId) {
    responder.answer = ApprovalResponder::always("allow");
    auto started = terminal_background(
        world.run, action(types::ActionType::TerminalBackground, {{"command", "sleep 30"}}), notes.sinks());
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(started->starts_with("Background process started with ID: "));
    // The process id is whatever follows the fixed prefix of the reply.
    const std::string id = started->substr(std::string("Background process started with ID: ").size());
    EXPECT_EQ(notes.working,
              std::vector<std::string>{"Background process started: sleep 30 (ID: " + id + ")"});

    const auto by_id = [&](types::ActionType type) { return action(type, {{"process_id", id}}); };
    // A new silent process reports an empty recent output.
    EXPECT_EQ(terminal_check(by_id(types::ActionType::TerminalCheck)),
              "Process " + id + " is running. Recent output: ");

    // A silent process is polled ten times, 500 ms apart, on the run's clock.
    test_support::ManualClock clock({.auto_advance = true});
    // This is a copy of the run's context with a manual clock in place of the real one.
    // Auto-advance makes each 500 ms wait pass at once, so ten polls with nine gaps show as 4,500
    // ms elapsed.
    auto read = terminal_read(RunContext{.clock = clock,
                                         .desktop = world.run.desktop,
                                         .scripts = world.run.scripts,
                                         .events = world.run.events,
                                         .store = world.run.store,
                                         .stop = world.run.stop},
                              by_id(types::ActionType::TerminalRead), notes.sinks());
    EXPECT_EQ(read, "Process output: Process is running but has not produced output yet");
    EXPECT_EQ(clock.elapsed(), 4'500ms);
    EXPECT_EQ(notes.working.back(),
              "Process " + id + " output: Process is running but has not produced output yet");

    EXPECT_EQ(terminal_kill(by_id(types::ActionType::TerminalKill), notes.sinks()),
              "Process " + id + " killed");
    // The completion event is awaited before checking, because the check reports "completed" only
    // once the process has ended.
    ASSERT_TRUE(world.events.wait_for("terminal-process-completed",
                                      [&](const json& p) { return p["process_id"] == id; }));
    EXPECT_EQ(terminal_check(by_id(types::ActionType::TerminalCheck)),
              "Process " + id + " completed. Output: ");
    // Killing a process that has already ended fails instead of succeeding twice.
    auto again = terminal_kill(by_id(types::ActionType::TerminalKill), notes.sinks());
    EXPECT_EQ(again.error(), "Failed to kill process: Process is not running");
    // An id the registry never issued is reported as not found.
    EXPECT_EQ(terminal_read(world.run, action(types::ActionType::TerminalRead, {{"process_id", "42"}}),
                            notes.sinks())
                  .error(),
              "Process 42 not found");
}

// The recent output of a running process is its last 500 bytes, then "...";
// the cut keeps no ending of a typed secret it would fall inside.
TEST_F(TerminalActions, RecentOutputOfARunningProcessIsItsLastFiveHundredBytes) {
    const std::string token = "tok-83jd92kd83jd92kd";
    const struct {
        const char* name;
        std::string printed;  // a printf format
        std::string recent;
    } cases[] = {
        {"cut inside a character", "\\303\\251%0499d", std::string(499, '0')},
        // Masked before the cut, the secret is not split: the cut falls after its mask.
        {"cut inside a typed secret", "\\303\\251" + token + "%0490d", std::string(490, '0')},
    };
    responder.answer = ApprovalResponder::always("allow");
    core::typed_secrets::remember(std::span(&token, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto started = terminal_background(world.run,
                                           action(types::ActionType::TerminalBackground,
                                                  {{"command", "printf '" + c.printed + "' 0; sleep 30"}}),
                                           notes.sinks());
        ASSERT_TRUE(started) << started.error();
        // The id is the last word of the start reply.
        const std::string id = started->substr(started->rfind(' ') + 1);
        // Waits up to 1,000 × 10 ms for more than 500 bytes of output, so the check sees a full
        // window.
        for (int i = 0; i < 1000 && terminal::executor::get_process_output(id)->first.size() < 501; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(terminal_check(action(types::ActionType::TerminalCheck, {{"process_id", id}})).value(),
                  "Process " + id + " is running. Recent output: " + c.recent + "...");
        // Each case kills its process, so the 30-second sleep does not outlive the case.
        EXPECT_TRUE(terminal::executor::kill_process(id));
    }
    core::typed_secrets::forget_all();
}

TEST_F(TerminalActions, RequiredParameters) {
    using T = types::ActionType;
    // The action has no parameters at all, which is a different error from a parameter that is
    // present but empty.
    auto none = types::AgentAction{.action_type = T::TerminalRun};
    struct Case {
        std::function<ActionOutcome(const types::AgentAction&)> arm;
        std::string name, key_label, key;
    };
    const Case cases[] = {
        {[&](auto& a) { return terminal_run(world.run, a, notes.sinks()); }, "TerminalRun", "Command",
         "command"},
        {[&](auto& a) { return terminal_background(world.run, a, notes.sinks()); }, "TerminalBackground",
         "Command", "command"},
        {[&](auto& a) { return terminal_check(a); }, "TerminalCheck", "Process ID", "process_id"},
        {[&](auto& a) { return terminal_kill(a, notes.sinks()); }, "TerminalKill", "Process ID",
         "process_id"},
        {[&](auto& a) { return terminal_read(world.run, a, notes.sinks()); }, "TerminalRead", "Process ID",
         "process_id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The error names the handler, not the action's type: every call here passes a TerminalRun
        // action.
        EXPECT_EQ(c.arm(none).error(), "Parameters required for " + c.name + " action");
        // An empty value for the required key reports its label, "Command" or "Process ID".
        EXPECT_EQ(c.arm(action(T::TerminalRun, {{c.key, ""}})).error(),
                  c.key_label + " is required for " + c.name + " action");
    }
    // Every parameter error is returned before any approval is asked.
    EXPECT_EQ(responder.count(), 0u);
}

}  // namespace
}  // namespace engine::automation_agent_engine
