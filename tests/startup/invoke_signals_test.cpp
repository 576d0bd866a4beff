// vestrel-invoke and SIGINT, SIGTERM or SIGHUP from the moment its call is
// handed over: the first stops whatever the call starts, wherever the call then
// is (taking the run slot, planning, in a step) and whether or not its answer
// waits for the run, as the window's stop button stops it; the tool waits for
// the run's end and exits 0. A second ends the tool at once. Each call runs on
// the program's data folder against the loopback model.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/exclusive_slot.hpp"
#include "program_processes.hpp"
#include "support/open_hold.hpp"
#include "support/routed_claude.hpp"
#include "support/step_rows.hpp"

namespace {

using json = nlohmann::json;
using startup_test::kInvokeTool;
using startup_test::VestrelRuns;
using startup_test::wait_until;
using test_support::kContinuationPlannerPrompt;
using test_support::kPlannerPrompt;
using test_support::kRecordedExecutorPrompt;
using test_support::kSyntheticExecutorPrompt;
using test_support::read_file;
using test_support::StepRow;
using namespace std::chrono_literals;

// Where the call is when the signal comes.
enum class Moment {
    Admission,  // inside its taking of the run slot (the slot file's open is held)
    Planning,   // waiting for the planner's answer
    Step,       // in the run's WAIT of 300 s
};

struct Call {
    std::string name;
    std::string command;
    json args;
    Moment moment;
    // Whose first answer is held (none for Step): the planner's, or for a
    // signal at the admission the first one the run asks for, so that the stop
    // finds the run waiting wherever it lands after the admission.
    std::string_view held_caller;
    // The runs afterwards: a continuation stopped before its run keeps the run
    // it follows up as it was.
    std::vector<std::string> statuses;
    // The step rows before the WAIT's (a continuation's request).
    std::vector<StepRow> earlier_steps = {};
};

void PrintTo(const Call& call, std::ostream* out) { *out << call.name; }

const json kPlay{{"automationId", 1}};
const json kPlayAgent{{"automationId", 1}, {"agentMode", true}};
const json kRemote{{"taskDescription", ""}, {"automationId", 1}};
const json kRemoteAgent{{"taskDescription", "Sign up"}, {"automationId", 1}, {"agentMode", true}};
const json kContinue{{"automationId", 1},
                     {"executionRunId", 1},
                     {"continuationPrompt", "Press submit again"},
                     {"previousObjective", "Sign up"},
                     {"previousCompletionMessage", "Signed up."},
                     {"recentSteps", {"CLICK:3 - press Submit"}}};
const std::vector<std::string> kStopped{"stopped"};
const std::vector<std::string> kFollowedUpRunAsItWas{"completed"};
// The step a continuation stores for its request when it starts its run.
const std::vector<StepRow> kTheRequest{{"completed", std::nullopt}};

const Call kCalls[] = {
    {"play_admission", "play_automation", kPlay, Moment::Admission, kRecordedExecutorPrompt, kStopped},
    {"play_planning", "play_automation", kPlayAgent, Moment::Planning, kPlannerPrompt, kStopped},
    {"play_step", "play_automation", kPlay, Moment::Step, {}, kStopped},
    {"remote_admission", "execute_remote_task", kRemote, Moment::Admission, kRecordedExecutorPrompt,
     kStopped},
    {"remote_planning", "execute_remote_task", kRemoteAgent, Moment::Planning, kPlannerPrompt, kStopped},
    {"remote_step", "execute_remote_task", kRemote, Moment::Step, {}, kStopped},
    {"continue_admission", "continue_automation_task", kContinue, Moment::Admission,
     kContinuationPlannerPrompt, kFollowedUpRunAsItWas},
    {"continue_planning", "continue_automation_task", kContinue, Moment::Planning, kContinuationPlannerPrompt,
     kFollowedUpRunAsItWas},
    {"continue_step", "continue_automation_task", kContinue, Moment::Step, {}, kStopped, kTheRequest},
};

// Every caller's answer: the saved automation's executor and a planned
// continuation's wait; the continuation planner plans.
void answer_all(test_support::RoutedClaude& model, std::string_view held_caller) {
    const std::vector<std::pair<std::string_view, std::string>> answers{
        {kRecordedExecutorPrompt, "WAIT:300 || let the page load"},
        {kSyntheticExecutorPrompt, "WAIT:300 || let the page load"},
        {kContinuationPlannerPrompt, "NAME: Press again\n1. Wait for the page"},
        {kPlannerPrompt, "PHASE 1: Open\n1. Open the page"},
    };
    for (const auto& [caller, text] : answers)
        model.answer_each(caller,
                          {{.text = caller == held_caller ? "(held)" : text, .held = caller == held_caller}});
}

// One of the signal sets /proc shows of `pid` ("SigCgt", "ShdPnd", ...).
unsigned long long signal_set(pid_t pid, std::string_view name) {
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':')
            return std::stoull(line.substr(name.size() + 1), nullptr, 16);
    return 0;
}

bool has(unsigned long long set, int signal) { return (set & (1ull << (signal - 1))) != 0; }

// Whether `pid` has a handler of its own for each of the signals the tool counts.
bool counts_signals(pid_t pid) {
    const auto caught = signal_set(pid, "SigCgt");
    return has(caught, SIGINT) && has(caught, SIGTERM) && has(caught, SIGHUP);
}

class InvokeSignals : public VestrelRuns {
protected:
    void SetUp() override {
        VestrelRuns::SetUp();
        if (HasFatalFailure()) return;
        env["VESTREL_ANTHROPIC_URL"] = claude.base_url();
    }

    // A finished run of automation 1, for a continuation to follow up.
    void finished_run() {
        SQLite::Database db(store().string(), SQLite::OPEN_READWRITE, 5000);
        db.exec(
            "INSERT INTO automation_execution_runs (automation_id, started_at, completed_at, status, "
            "completion_message) VALUES (1, '2026-01-05T10:00:00+00:00', '2026-01-05T10:01:00+00:00', "
            "'completed', 'Signed up.')");
    }

    Started call_in_tool(const std::string& name, const std::string& command, const json& args) {
        return spawn(kInvokeTool, name, {"--data-dir", data_folder().string(), command, args.dump()});
    }

    static bool logged(const Started& s, std::string_view line, std::chrono::milliseconds limit = 60s) {
        return wait_until([&] { return read_file(s.err).find(line) != std::string::npos; }, limit);
    }

    test_support::RoutedClaude claude;
};

class InvokeSignalsPerCall : public InvokeSignals,
                             public testing::WithParamInterface<std::tuple<Call, int>> {};

TEST_P(InvokeSignalsPerCall, TheFirstSignalStopsWhatTheCallStarts) {
    const auto& [call, signal] = GetParam();
    if (call.command == "continue_automation_task") finished_run();
    answer_all(claude, call.held_caller);

    std::unique_ptr<test_support::OpenHold> hold;
    if (call.moment == Moment::Admission) {
        // The slot's file exists from its first taking on.
        const auto slot = data_folder() / "automation_run.hold";
        ASSERT_TRUE(core::ExclusiveSlot::try_take(slot));
        auto watched = test_support::OpenHold::of(slot);
        if (!watched) GTEST_SKIP() << "no permission events here: " << watched.error();
        hold = std::move(*watched);
    }
    auto s = call_in_tool(call.name, call.command, call.args);
    switch (call.moment) {
        case Moment::Admission:
            // Its own handlers show the call was handed over.
            ASSERT_TRUE(
                hold->hold_open([&](pid_t opener) { return opener == s.pid && counts_signals(s.pid); }, 60s))
                << read_file(s.err);
            break;
        case Moment::Planning:
            ASSERT_TRUE(wait_until([&] { return !claude.asked(call.held_caller).empty(); }, 60s))
                << read_file(s.err);
            break;
        case Moment::Step:
            ASSERT_TRUE(logged(s, "Waiting for 300 seconds")) << read_file(s.err);
            break;
    }
    ASSERT_EQ(::kill(s.pid, signal), 0);
    if (hold) hold->let_go();

    // Well within the 10 s a held answer waits: the stop cut it short.
    EXPECT_EQ(wait_exit(s.pid, 8s), 0) << read_file(s.err);
    EXPECT_EQ(run_statuses(), call.statuses);
    auto steps = step_rows();
    const bool waited = call.moment == Moment::Step;
    ASSERT_EQ(steps.size(), call.earlier_steps.size() + (waited ? 1 : 0)) << read_file(s.err);
    EXPECT_TRUE(std::equal(call.earlier_steps.begin(), call.earlier_steps.end(), steps.begin()));
    if (waited) {
        EXPECT_EQ(steps.back().status, "completed");
        EXPECT_TRUE(steps.back().error.value_or("").ends_with("s of 300s before a stop"))
            << steps.back().error.value_or("-") << read_file(s.err);
    }
    // No decision after the stop: the WAIT's, or the one the stop found held.
    const auto decisions =
        claude.asked(kRecordedExecutorPrompt).size() + claude.asked(kSyntheticExecutorPrompt).size();
    EXPECT_LE(decisions, waited || call.held_caller == kRecordedExecutorPrompt ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, InvokeSignalsPerCall,
                         testing::Combine(testing::ValuesIn(kCalls),
                                          testing::Values(SIGINT, SIGTERM, SIGHUP)),
                         [](const testing::TestParamInfo<std::tuple<Call, int>>& info) {
                             return std::get<0>(info.param).name + "_" +
                                    sigabbrev_np(std::get<1>(info.param));
                         });

// A second signal ends the tool at once, whether it follows the run or still
// waits for the call's answer, even while the first one's stop cannot close the
// run's rows (the test holds the store's write lock); the next start closes them.
TEST_F(InvokeSignals, ASecondSignalEndsTheToolAtOnce) {
    struct Case {
        const char* command;
        json args;
        std::string leaving;
    };
    const Case cases[] = {
        {"play_automation", kPlay, "Exiting without waiting for the run to end\n"},
        {"execute_remote_task", kRemote, "Exiting without waiting for execute_remote_task to answer\n"},
    };
    answer_all(claude, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto s = call_in_tool(c.command, c.command, c.args);
        ASSERT_TRUE(logged(s, "Waiting for 300 seconds")) << read_file(s.err);
        SQLite::Database blocker(store().string(), SQLite::OPEN_READWRITE);
        blocker.exec("BEGIN EXCLUSIVE");
        ASSERT_EQ(::kill(s.pid, SIGINT), 0);
        ASSERT_TRUE(logged(s, "Stopping automation execution", 10s)) << read_file(s.err);
        ASSERT_EQ(::kill(s.pid, SIGTERM), 0);
        // Well within the store's 5 s busy wait, which the first stop is stuck in.
        EXPECT_EQ(wait_exit(s.pid, 3s), 1) << read_file(s.err);
        EXPECT_TRUE(read_file(s.err).ends_with(c.leaving)) << read_file(s.err);
        blocker.exec("ROLLBACK");
        EXPECT_EQ(run_statuses().back(), "running");
        SQLite::Database db(store().string(), SQLite::OPEN_READWRITE, 5000);
        db.exec("DELETE FROM automation_execution_steps; DELETE FROM automation_execution_runs");
    }
}

// A signal while a call that starts no run is answered ends the tool once the
// answer is in, as the signal would: the call's work is done and kept.
TEST_F(InvokeSignals, ASignalDuringACallThatStartsNoRunEndsTheToolOnceAnswered) {
    constexpr std::string_view kScriptWriter = "You are an expert agent script writer";
    claude.answer_each(kScriptWriter, {{.text = "1. Open the page\n2. Press Submit", .held = true}});
    auto s = call_in_tool("generate", "generate_synthetic_automation",
                          {{"prompt", "Sign up for the newsletter"}, {"name", "Newsletter"}});
    ASSERT_TRUE(wait_until([&] { return !claude.asked(kScriptWriter).empty(); }, 60s)) << read_file(s.err);
    ASSERT_EQ(::kill(s.pid, SIGINT), 0);
    ASSERT_TRUE(wait_until([&] { return !has(signal_set(s.pid, "ShdPnd"), SIGINT); })) << "handled";
    claude.release();
    EXPECT_EQ(wait_exit(s.pid, 10s), 128 + SIGINT) << read_file(s.err);
    SQLite::Database db(store().string(), SQLite::OPEN_READONLY, 5000);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM automations").getInt(), 2)
        << "the planned automation is stored";
    EXPECT_TRUE(run_statuses().empty());
}

// execute_remote_task planning a new task from its description: no stop cuts
// that planning short, so a signal during it lets the task be stored and stops
// its run before the first step.
TEST_F(InvokeSignals, ASignalWhileARemoteTaskIsPlannedStopsItsRunBeforeTheFirstStep) {
    constexpr std::string_view kScriptWriter = "You are an expert agent script writer";
    answer_all(claude, {});
    claude.answer_each(kScriptWriter, {{.text = "1. Wait for the page", .held = true}});
    auto s =
        call_in_tool("remote", "execute_remote_task", {{"taskDescription", "Sign up for the newsletter"}});
    ASSERT_TRUE(wait_until([&] { return !claude.asked(kScriptWriter).empty(); }, 60s)) << read_file(s.err);
    ASSERT_EQ(::kill(s.pid, SIGINT), 0);
    ASSERT_TRUE(logged(s, "Stopping automation execution", 10s)) << read_file(s.err);
    claude.release();
    EXPECT_EQ(wait_exit(s.pid, 10s), 0) << read_file(s.err);
    EXPECT_EQ(run_statuses(), kStopped);
    EXPECT_TRUE(step_rows().empty());
    EXPECT_TRUE(claude.asked(kSyntheticExecutorPrompt).empty());
}

}  // namespace
