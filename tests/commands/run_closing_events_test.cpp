// However a run is started and however it ends, the window receives the closing
// events of its start path, once, in their order, as the last events of the run;
// a start that never showed a run sends none. Each start path is driven through
// its own entry point, against a loopback model on the simulated browser. A
// continuation stopped while it is planned, by any stopper, is a stop too: it
// ends on screen as the stop command ends a run, and leaves the run it would
// have reopened as it was.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/chat_bot/engine_task_runs.hpp"
#include "engine/telegram_bot/telegram_bot.hpp"
#include "engine/local_scheduler/engine_runs.hpp"
#include "engine/local_scheduler/schedule_checker.hpp"
#include "engine/remote_bridge/bridge_commands.hpp"
#include "engine/remote_bridge/task_runner.hpp"
#include "repository/schedule_repository/schedule_repository.hpp"
#include "run_commands_fixture.hpp"
#include "support/mock_http_server.hpp"
#include "support/routed_claude.hpp"
#include "support/scoped_env.hpp"

namespace {

using json = nlohmann::json;
using engine::automation_agent_engine::RUN_SLOT;
using test_support::kContinuationPlannerPrompt;
using test_support::kNoSystemPrompt;
using test_support::kRecordedExecutorPrompt;
using test_support::kSyntheticExecutorPrompt;
using test_support::RoutedAnswer;
namespace records = repository::run_records;
namespace schedules = repository::schedule_repository;

// Start lists each entry point a run can begin from. Ending lists how the run is made to finish.
enum class Start { Play, Continuation, Schedule, ScheduledContinuation, Bridge, Bot };
enum class Ending { Completed, FailedFirstCall, FailedInStep, Stopped, StoppedWhilePlanning };

struct Case {
    Start start;
    Ending ending;
};

std::string name_of(Start start) {
    switch (start) {
        case Start::Play: return "play";
        case Start::Continuation: return "continuation";
        case Start::Schedule: return "schedule";
        case Start::ScheduledContinuation: return "scheduled_continuation";
        case Start::Bridge: return "bridge";
        case Start::Bot: return "bot";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::string name_of(Ending ending) {
    switch (ending) {
        case Ending::Completed: return "completed";
        case Ending::FailedFirstCall: return "failed_first_call";
        case Ending::FailedInStep: return "failed_in_step";
        case Ending::Stopped: return "stopped";
        case Ending::StoppedWhilePlanning: return "stopped_while_planning";
    }
    return "";
}

// Lets gtest print a failing parameter as, for example, "bridge_stopped" instead of raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << name_of(c.start) << "_" << name_of(c.ending); }

// The continuation paths plan before running and use their own status texts and the synthetic
// executor prompt.
bool continues(Start start) { return start == Start::Continuation || start == Start::ScheduledContinuation; }

// An aliasing pointer to what the fixture owns, for the parts that share it.
template <class T>
std::shared_ptr<T> borrowed(T& owned) {
    // The aliasing constructor with an empty owner gives a pointer that never deletes owned and
    // counts no uses. Whatever holds it must not outlive the fixture member it points to.
    return std::shared_ptr<T>(std::shared_ptr<T>{}, &owned);
}

// The chat bot's task runs in the application, with every request planned as
// the saved automation: what is under test is the run, not the planner.
class SavedTaskRuns final : public engine::chat_bot::TaskRuns {
public:
    SavedTaskRuns(std::int64_t automation_id, std::shared_ptr<core::AppHandle> events,
                  std::shared_ptr<const configuration::state::ServiceAccess> store, core::Runtime& runtime)
        : automation_id_(automation_id), engine_(std::move(events), std::move(store), runtime) {}

    core::Result<engine::synthetic_automation::SyntheticGenerationResponse> generate(const std::string&,
                                                                                     const std::string&) override {
        // Ignores both strings and always reports success with the fixture's automation, so every
        // bot request runs the saved sign-up automation.
        return engine::synthetic_automation::SyntheticGenerationResponse{.success = true,
                                                                         .automation_id = automation_id_};
    }
    core::Result<void> run(const engine::automation_agent_engine::RunLease& lease, std::int64_t automation_id,
                           const std::optional<std::string>& instructions) override {
        return engine_.run(lease, automation_id, instructions);
    }
    void stop() override { engine_.stop(); }

private:
    std::int64_t automation_id_;
    engine::chat_bot::EngineTaskRuns engine_;
};

// How the chat bot's router's system prompt begins.
constexpr std::string_view kRouterPrompt = "You are a routing classifier";

class RunClosingEvents : public commands_test::RunCommandsTest<test_support::RoutedClaude> {
protected:
    void SetUp() override {
        // The base SetUp must run first, because saving the automation uses the application it
        // prepares.
        RunCommandsTest::SetUp();
        automation_id = save_sign_up_automation();
        ASSERT_NE(automation_id, 0);
        // Any bot reply is accepted by the mock chat service, so sending the acknowledgement and
        // outcome never fails.
        chat_service.on("POST", "/botT/sendMessage", test_support::MockResponse::json(200, R"({"ok":true})"));
    }

    // A finished run to continue.
    std::int64_t finished_run() {
        // Opens a run, closes it as completed and stores "Signed up." as its message. The
        // planning-stop checks later expect exactly these values to survive.
        const auto run_id = records::open_execution_run(app.context, automation_id, std::nullopt).value();
        EXPECT_TRUE(records::close_execution_run(app.context, run_id, "completed", std::nullopt, "X"));
        EXPECT_TRUE(records::store_completion_message(app.context, run_id, "Signed up."));
        return run_id;
    }

    // A schedule of the automation that is due now.
    void due_schedule(std::optional<std::int64_t> run_id) {
        app.state
            .db([&](SQLite::Database& db) {
                const auto id = schedules::create_schedule(
                    db, {.automation_id = automation_id, .recurrence_type = "daily", .persistent_run_id = run_id});
                // A next run time far in the past makes the schedule due on the next scheduler
                // tick.
                db.exec("UPDATE automation_schedules SET next_run_at = '2000-01-01T00:00:00+00:00' WHERE id = " +
                        std::to_string(id.value()));
            })
            .value();
    }
    void tick_scheduler() {
        // Builds a checker for one tick only. State and events are borrowed from the fixture, so
        // the checker must not outlive it.
        const auto store = borrowed<const configuration::state::ServiceAccess>(app.state);
        engine::local_scheduler::ScheduleChecker checker(
            store, std::make_shared<engine::local_scheduler::EngineRuns>(borrowed(app.events), store, app.runtime),
            app.runtime);
        checker.tick();
    }

    std::optional<engine::remote_bridge::BridgeEvent> bridge_command(const std::string& type,
                                                                     const json& payload = json::object()) {
        // A fresh BridgeApp is built per command, but bridge_state is a fixture member, so a
        // stop_task sent later sees the state left by an earlier execute_task.
        engine::remote_bridge::BridgeApp bridge{
            app.events, app.state, app.runtime,
            std::make_shared<engine::remote_bridge::EngineTaskRunner>(app.events, app.state, app.runtime), nullptr};
        return engine::remote_bridge::handle_command({.type = type, .payload = payload}, bridge, bridge_state);
    }

    // Starts the run by `start`; the start's own answer where it has one.
    commands_test::Answer start_run(Start start) {
        // Returns the start command's own answer. Schedule and bot starts have none, so they
        // report success with "null".
        switch (start) {
            case Start::Play:
                return app.call("play_automation", json{{"automationId", automation_id}}.dump());
            case Start::Continuation:
                return app.call("continue_automation_task", json{{"automationId", automation_id},
                                                                 {"executionRunId", finished_run()},
                                                                 {"continuationPrompt", "Sign up once more"},
                                                                 {"previousObjective", "Sign up"},
                                                                 {"previousCompletionMessage", "Signed up."},
                                                                 {"recentSteps", json::array()}}
                                                                .dump());
            case Start::Schedule:
            case Start::ScheduledContinuation:
                // A plain schedule has no run to continue. A scheduled continuation points at a
                // freshly finished run.
                due_schedule(start == Start::Schedule ? std::nullopt : std::optional(finished_run()));
                tick_scheduler();
                return {true, "null"};
            case Start::Bridge: {
                auto answer = bridge_command("execute_task", {{"automation_id", automation_id}});
                // Counts as ok only if the bridge replied task_started. Its text is the reply
                // payload, or "none" when there was no reply.
                return {answer && answer->type == "task_started", answer ? answer->payload.dump() : "none"};
            }
            case Start::Bot:
                // User 5 is allowed, and the router is made to classify the message as a new task
                // so that it reaches SavedTaskRuns.
                app.set("telegram_allowed_users", "5");
                model.answer(kRouterPrompt, {R"({"intent":"new_task","confidence":0.9})"});
                engine::telegram_bot::receive_message(bot_app(), "T",
                                                      {.chat = {fresh_chat()}, .from = engine::telegram_bot::TgUser{5},
                                                       .text = "Sign up for the newsletter"});
                return {true, "null"};
        }
        return {false, "no such start"};
    }

    engine::chat_bot::BotApp bot_app() {
        const auto store = borrowed<const configuration::state::ServiceAccess>(app.state);
        return {.store = store,
                .events = borrowed(app.events),
                .runs = std::make_shared<SavedTaskRuns>(automation_id, borrowed(app.events), store, app.runtime)};
    }

    // Waits until the start path has said its last word: the bot's reply after the run.
    void wait_for_start_path(Start start) {
        // Only the bot keeps talking after the run: its acknowledgement and its outcome message.
        if (start != Start::Bot) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls every 5 ms for up to 10 s until both bot messages reached the mock chat service.
        while (chat_service.requests().size() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(chat_service.requests().size(), 2u) << "the acknowledgement and the outcome";
    }

    // Bot state is process-wide: each run talks in a chat of its own.
    static std::int64_t fresh_chat() {
        // Starts at an arbitrary large id. Being static and atomic, each call returns a new id
        // across tests and threads.
        static std::atomic<std::int64_t> next{8'300'000};
        return ++next;
    }
    test_support::MockHttpServer chat_service;
    // Declared after chat_service, so the mock's URL exists when the variable is set.
    test_support::ScopedEnv chat_url{{"VESTREL_TELEGRAM_URL", chat_service.base_url()}};

    engine::remote_bridge::BridgeState bridge_state;
    std::int64_t automation_id = 0;
};

class ClosingTable : public RunClosingEvents, public testing::WithParamInterface<Case> {};

TEST_P(ClosingTable, TheWindowReceivesThePathsClosingSetOnceAndLast) {
    const auto [start, ending] = GetParam();
    // A 500 from the model, used wherever a call has to fail.
    const RoutedAnswer refused{.status = 500};
    std::vector<RoutedAnswer> executor{{.text = "COMPLETE || done"}};
    // Failing the first executor call ends the run before any step.
    if (ending == Ending::FailedFirstCall) executor = {refused};
    if (ending == Ending::FailedInStep)
        executor = {{.text = "MEMORY_SAVE:The newsletter costs 42 euros a year || keep the price"}, refused};
    const RoutedAnswer held{.text = "(held)", .held = true};
    // A held answer keeps the run waiting inside the model call until the stop command ends it.
    if (ending == Ending::Stopped) executor = {held};
    // Both executor prompts get the same answers: continuations use the synthetic executor, the
    // other starts the recorded one.
    for (const auto prompt : {kRecordedExecutorPrompt, kSyntheticExecutorPrompt}) model.answer_each(prompt, executor);
    RoutedAnswer plan{.text = "NAME: Again\n1. Finish"};
    // For a continuation, a failing first call is the planner's call, which the command itself
    // reports.
    if (ending == Ending::FailedFirstCall) plan = refused;
    if (ending == Ending::StoppedWhilePlanning) plan = held;
    model.answer_each(kContinuationPlannerPrompt, {plan});
    // Any request sent without a system prompt is answered "Signed up.".
    model.answer(kNoSystemPrompt, {"Signed up."});
    const auto runs_before = runs().size();

    // The continue command answers once it has planned: the stop comes meanwhile,
    // as a bot's or the bridge's does (the stop command adds events of its own).
    auto started = std::async(std::launch::async, [&] { return start_run(start); });
    if (ending == Ending::StoppedWhilePlanning) {
        ASSERT_TRUE(model.wait_for(kContinuationPlannerPrompt, 1));
        ASSERT_TRUE(engine::automation_agent_engine::stop_execution());
    }
    const auto answer = started.get();
    // Only the continue command sees its planner fail while it is still answering, so it is the
    // one start that answers with an error.
    const bool refused_at_once = start == Start::Continuation && ending == Ending::FailedFirstCall;
    EXPECT_EQ(answer.ok, !refused_at_once) << answer.text;
    if (ending == Ending::Stopped) {
        // The stop is sent only once the executor call is in flight, so the run has truly started.
        ASSERT_TRUE(model.wait_for(continues(start) ? kSyntheticExecutorPrompt : kRecordedExecutorPrompt, 1));
        ASSERT_TRUE(app.call("stop_automation").ok);
    }
    wait_for_start_path(start);
    // Once the slot is free the run has ended and all its events have been recorded.
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));

    const bool failed = ending == Ending::FailedFirstCall || ending == Ending::FailedInStep;
    std::vector<std::string> closing_names{"playback_status"};
    // For example, play ending failed_in_step expects playback_status, automation_stopped,
    // automation_failed, while a continuation ending failed_in_step expects playback_status,
    // automation_failed.
    if ((failed && !continues(start)) || ending == Ending::StoppedWhilePlanning)
        closing_names.push_back("automation_stopped");
    if (failed) closing_names.push_back("automation_failed");
    const auto all = events.all();
    ASSERT_GE(all.size(), closing_names.size());
    // Index where the closing set should begin, so that it consists of the last events of the run.
    const auto first = all.size() - closing_names.size();
    for (std::size_t i = 0; i < closing_names.size(); ++i) EXPECT_EQ(all[first + i].name, closing_names[i]) << i;

    const json& status = all[first].payload;
    const std::string message = status.value("statusMessage", "");
    EXPECT_EQ(status.at("isPlaying"), false);
    const bool stopped = ending == Ending::Stopped || ending == Ending::StoppedWhilePlanning;
    // agentMode appears only in the closing status of a non-continuation run that was not stopped.
    EXPECT_EQ(status.contains("agentMode"), !continues(start) && !stopped);
    if (stopped) {
        // A stopped run closes with exactly the status the stop command sends.
        EXPECT_EQ(status, (json{{"isPlaying", false}, {"progress", 0.0}, {"statusMessage", "Automation stopped"}}));
    } else if (ending == Ending::Completed) {
        EXPECT_EQ(status.at("progress"), 100);
        EXPECT_EQ(message, continues(start) ? "Continuation completed successfully" : "Automation completed successfully");
    } else {
        EXPECT_EQ(status.at("progress"), 0);
        EXPECT_TRUE(message.starts_with(continues(start) ? "Continuation failed: " : "Automation failed: ")) << message;
        if (refused_at_once) {
            // The closing status repeats the command's own error after its prefix.
            EXPECT_EQ(message, "Continuation failed: " + answer.text) << "the command's own error";
        }
    }
    if (!continues(start) && failed) {
        // A failed non-continuation sends automation_stopped with an empty object, unlike the null
        // payload the stop command sends.
        EXPECT_EQ(all[first + 1].payload, json::object());
    }
    if (ending == Ending::StoppedWhilePlanning) {
        EXPECT_EQ(all[first + 1].payload, nullptr) << "as the stop command sends it";
    }
    // When automation_failed is the last event, its payload must be null.
    EXPECT_TRUE(all.back().name != "automation_failed" || all.back().payload.is_null());

    // Sent once: nothing before the closing set already said the same (the
    // stop command's own status aside, which a stopped run repeats).
    for (std::size_t i = 0; i < first; ++i) {
        EXPECT_NE(all[i].name, "automation_failed") << i;
        if (ending != Ending::Stopped) {
            // A Stopped run is exempt because the stop command itself sent this same status
            // earlier.
            EXPECT_NE(all[i].payload, status) << i << all[i].name;
        }
    }

    if (ending == Ending::StoppedWhilePlanning) {
        // Nothing ran: the planning shown, then its end as a stop.
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[0].payload,
                  (json{{"isPlaying", true}, {"progress", 0}, {"statusMessage", "Planning continuation..."}}));
        // The run that was to be continued keeps its status, message and steps.
        const auto after = runs();
        // The only new run is the one finished_run created. The stopped continuation opened none
        // of its own.
        ASSERT_EQ(after.size(), runs_before + 1);
        EXPECT_EQ(after.at(0).run.status, "completed");
        EXPECT_EQ(after.at(0).run.completion_message, "Signed up.");
        EXPECT_TRUE(after.at(0).run.completed_at.has_value());
        EXPECT_TRUE(after.at(0).steps.empty());
    }
}

// Six starts times four endings is 24 cases, plus one for stopping during planning, 25 in all.
std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const auto start : {Start::Play, Start::Continuation, Start::Schedule, Start::ScheduledContinuation,
                             Start::Bridge, Start::Bot})
        for (const auto ending : {Ending::Completed, Ending::FailedFirstCall, Ending::FailedInStep, Ending::Stopped})
            cases.push_back({start, ending});
    // Only the continue command plans before its run.
    cases.push_back({Start::Continuation, Ending::StoppedWhilePlanning});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, ClosingTable, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Names each instance after its case, for example
                             // "bot_failed_in_step".
                             return name_of(info.param.start) + "_" + name_of(info.param.ending);
                         });

// Whoever stops a follow-up while it is planned, the window gets the stop's end
// once from the run's lease (the stopped status, then "automation_stopped"
// null as the stop command sends it) beside what the stopper sends itself, and
// no failure; the run that was to be continued stays as it was.
enum class Stopper { Window, Bridge, Bot, Cloud };

std::string name_of(Stopper stopper) {
    switch (stopper) {
        case Stopper::Window: return "window";
        case Stopper::Bridge: return "bridge";
        case Stopper::Bot: return "bot";
        case Stopper::Cloud: return "cloud";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

void PrintTo(Stopper stopper, std::ostream* out) { *out << name_of(stopper); }

class PlanningStop : public RunClosingEvents, public testing::WithParamInterface<Stopper> {
protected:
    // Sends the stop through the chosen stopper's own entry point.
    void stop_by(Stopper stopper) {
        switch (stopper) {
            case Stopper::Window:
                ASSERT_TRUE(app.call("stop_automation").ok);
                return;
            case Stopper::Bridge:
                ASSERT_TRUE(bridge_command("stop_task"));
                return;
            case Stopper::Bot:
                app.set("telegram_allowed_users", "5");
                engine::telegram_bot::receive_message(
                    bot_app(), "T",
                    {.chat = {fresh_chat()}, .from = engine::telegram_bot::TgUser{5}, .text = "/stop"});
                // Waits for the bot's reply, which shows that the bot has handled /stop.
                ASSERT_TRUE(chat_service.wait_for_requests(1, std::chrono::seconds(10))) << "the bot's answer";
                return;
            case Stopper::Cloud:
                // Not signed in: the cloud refuses, the local run is stopped all the same.
                (void)app.call("stop_cloud_execution", json{{"proxyExecutionRunId", "cloud-1"}}.dump());
                return;
        }
    }

    // What the stopper sends to the window itself.
    static std::vector<test_support::RecordedEvent> own_events(Stopper stopper) {
        // Two of the four stoppers send events of their own. The bridge's status carries its own
        // "(from web)" text.
        const json stopped_status{{"isPlaying", false}, {"progress", 0.0}, {"statusMessage", "Automation stopped"}};
        switch (stopper) {
            case Stopper::Window: return {{"playback_status", stopped_status}, {"automation_stopped", nullptr}};
            case Stopper::Bridge:
                return {{"playback_status",
                         {{"isPlaying", false}, {"progress", 0.0}, {"statusMessage", "Automation stopped (from web)"}}}};
            case Stopper::Bot:
            case Stopper::Cloud: return {};
        }
        return {};
    }
};

TEST_P(PlanningStop, TheLeaseSendsTheStopsEndOnceAndNoFailure) {
    const Stopper stopper = GetParam();
    // The planner's answer is held, so the continuation stays in planning until it is stopped.
    model.answer_each(kContinuationPlannerPrompt, {{.text = "(held)", .held = true}});
    const auto runs_before = runs().size();
    auto started = std::async(std::launch::async, [&] { return start_run(Start::Continuation); });
    ASSERT_TRUE(model.wait_for(kContinuationPlannerPrompt, 1));
    ASSERT_NO_FATAL_FAILURE(stop_by(stopper));
    const auto answer = started.get();
    // The continue command still answers success although its run was stopped during planning.
    EXPECT_TRUE(answer.ok) << answer.text;
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));

    // The stopper's events and the lease's come from two threads: compared as sets.
    const json stopped_status{{"isPlaying", false}, {"progress", 0.0}, {"statusMessage", "Automation stopped"}};
    auto expected = own_events(stopper);
    expected.push_back({"playback_status", stopped_status});
    expected.push_back({"automation_stopped", nullptr});
    // Sorting the dumped events removes the order between the two threads but keeps duplicates.
    // For the window stopper, two stopped statuses and two automation_stopped events are expected.
    const auto dumped = [](const std::vector<test_support::RecordedEvent>& list) {
        std::vector<std::string> out;
        for (const auto& e : list) out.push_back(e.name + " " + e.payload.dump());
        std::ranges::sort(out);
        return out;
    };
    const auto all = events.all();
    ASSERT_FALSE(all.empty());
    // Before the stop, only the planning status was shown.
    EXPECT_EQ(all.front().payload,
              (json{{"isPlaying", true}, {"progress", 0}, {"statusMessage", "Planning continuation..."}}));
    EXPECT_EQ(dumped(std::vector<test_support::RecordedEvent>(all.begin() + 1, all.end())), dumped(expected));

    const auto after = runs();
    ASSERT_EQ(after.size(), runs_before + 1);
    // The run that was to be continued keeps its completed status, its message and its empty step
    // list.
    EXPECT_EQ(after.at(0).run.status, "completed");
    EXPECT_EQ(after.at(0).run.completion_message, "Signed up.");
    EXPECT_TRUE(after.at(0).steps.empty());
}

INSTANTIATE_TEST_SUITE_P(Stoppers, PlanningStop,
                         testing::Values(Stopper::Window, Stopper::Bridge, Stopper::Bot, Stopper::Cloud),
                         [](const testing::TestParamInfo<Stopper>& info) { return name_of(info.param); });

// The starts that end before anything was shown: no closing event reaches the window.
TEST_F(RunClosingEvents, AStartThatShowedNothingSendsNothing) {
    // The schedule is due, but the triggers below make every schedule update and automation insert
    // fail.
    due_schedule(std::nullopt);
    app.exec("CREATE TRIGGER refuse_mark BEFORE UPDATE ON automation_schedules BEGIN SELECT RAISE(FAIL, 'refused'); END");
    app.exec("CREATE TRIGGER refuse_new BEFORE INSERT ON automations BEGIN SELECT RAISE(FAIL, 'refused'); END");
    const auto admitted_before = RUN_SLOT().admitted();
    // The scheduled start fails on the refused schedule update, before it shows anything.
    tick_scheduler();
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));
    // The bridge still answers task_started, but the task has to store a new automation, which the
    // trigger refuses.
    const auto started = bridge_command("execute_task", {{"task_description", "Sign up again"}, {"agent_mode", true}});
    ASSERT_TRUE(started);
    EXPECT_EQ(started->type, "task_started");
    ASSERT_TRUE(RUN_SLOT().wait_until_free(std::chrono::seconds(60)));

    // Both starts took the run slot, yet no event at all reached the window.
    EXPECT_EQ(RUN_SLOT().admitted(), admitted_before + 2) << "both starts took the slot";
    EXPECT_EQ(events.names(), std::vector<std::string>{});
}

}  // namespace
