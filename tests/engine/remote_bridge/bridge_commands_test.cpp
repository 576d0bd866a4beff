// The commands of a paired client, run as the connection runs them, with a
// fresh store and a fake run entry; broadcasts are read from a subscription.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/remote_bridge/bridge_commands.hpp"
#include "engine/remote_bridge/task_names.hpp"
#include "remote_bridge/bridge_fixture.hpp"

namespace bridge_test {
namespace {

namespace bridge = engine::remote_bridge;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Runs bridge commands the way a paired connection does, calling handle_command directly with the
// fixture's app and bridge state, and reads broadcasts from a subscription taken when the fixture
// is built.
class BridgeCommands : public BridgeFixture {
protected:
    // Returns JSON null when handle_command gives no answer, otherwise {type, payload}, the same
    // shape in which the tests write their expected answers.
    json command(const std::string& type, const json& payload = nullptr) {
        auto answer = bridge::handle_command({.type = type, .payload = payload}, app, state);
        if (!answer) return nullptr;
        return {{"type", answer->type}, {"payload", answer->payload}};
    }

    // The next `count` broadcasts as {type, payload}, waiting up to 5 s.
    std::vector<json> broadcasts(std::size_t count) {
        std::vector<json> seen;
        // 500 polls with a 10 ms sleep after each empty one bound the wait at about 5 s. On
        // timeout fewer than count events come back, so callers compare the whole vector or check
        // its size.
        for (int i = 0; i < 500 && seen.size() < count; ++i) {
            if (auto text = subscription->next()) {
                auto event = json::parse(*text);
                // Only type and payload are kept, dropping the timestamp each event text carries,
                // so expectations never depend on the clock.
                seen.push_back({{"type", event.at("type")}, {"payload", event.at("payload")}});
            } else {
                std::this_thread::sleep_for(10ms);
            }
        }
        return seen;
    }

    std::int64_t automation_count() {
        return store.db([](SQLite::Database& db) { return db.execAndGet("SELECT COUNT(*) FROM automations").getInt64(); })
            .value();
    }

    // Subscribing at construction means every broadcast published during the test is seen, in
    // publish order.
    std::unique_ptr<bridge::EventRing::Subscription> subscription = state.subscribe();
};

TEST_F(BridgeCommands, ExecuteTaskReadsItsPayloadStrictly) {
    const auto id = save_automation("Saved");
    struct Case {
        std::string name;
        json payload;
        json answer;
        std::optional<RunCall> run;  // none: nothing runs
    };
    // The same refusal answers every payload that names neither a usable automation id nor a
    // non-empty description.
    const json no_task = {{"type", "task_failed"}, {"payload", {{"error", "No task description or automation ID provided"}}}};
    // An id counts only as a JSON integer, so a digit string or its double form is refused.
    // agent_mode counts only as a JSON boolean, so "true" runs with agent mode off. With no
    // description, the answer echoes an empty task_description.
    const std::vector<Case> cases = {
        {"id as a string of digits", {{"automation_id", std::to_string(id)}}, no_task, std::nullopt},
        {"id with a zero fraction", {{"automation_id", static_cast<double>(id)}}, no_task, std::nullopt},
        {"empty description", {{"task_description", ""}}, no_task, std::nullopt},
        {"payload not an object", json::array({id}), no_task, std::nullopt},
        {"no payload", nullptr, no_task, std::nullopt},
        {"agent mode as a string",
         {{"automation_id", id}, {"agent_mode", "true"}},
         {{"type", "task_started"},
          {"payload", {{"automation_id", id}, {"task_description", ""}, {"status_message", "Starting automation..."}}}},
         RunCall{{id, std::nullopt}, false}},
        {"agent mode with instructions",
         {{"automation_id", id}, {"agent_mode", true}, {"task_description", "only the first page"}},
         {{"type", "task_started"},
          {"payload",
           {{"automation_id", id}, {"task_description", "only the first page"}, {"status_message", "Starting automation..."}}}},
         RunCall{{id, "only the first page"}, true}},
    };
    std::size_t runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(command("execute_task", c.payload), c.answer);
        if (!c.run) continue;
        // runs counts the runs expected so far, and wait_for_runs waits until the fake runner has
        // recorded that many.
        ASSERT_TRUE(runner->wait_for_runs(++runs));
        const auto call = runner->runs().back();
        EXPECT_EQ(call.request.automation_id, c.run->request.automation_id);
        EXPECT_EQ(call.request.additional_instructions, c.run->request.additional_instructions);
        EXPECT_EQ(call.agent_mode, c.run->agent_mode);
        // Waiting for the run slot to come free keeps the next case from being refused because the
        // previous run still holds it.
        ASSERT_TRUE(engine_run::RUN_SLOT().wait_until_free(60s));
    }
    // Refused cases skip the waits above; this count confirms that none of them started a run
    // after all.
    EXPECT_EQ(runner->runs().size(), runs);
}

TEST(TaskNames, NamesCutOnBytesAndWords) {
    const std::string fifty(50, 'a');
    // "é" is two bytes; here it takes bytes 46 and 47 (counting from 0: 46, 47).
    const std::string across = std::string(46, 'b') + "\xC3\xA9" + std::string(10, 'c');
    struct Case {
        std::string description;
        std::string name;
    };
    // Names are cut to 50 bytes: 50 'a' stay whole, while 51 become 47 'a' plus "..." (50 bytes).
    // In across, keeping 47 bytes would split "é" at bytes 46 and 47, so the cut backs off to 46
    // 'b'. With 45 'b' the "é" ends at byte 46 and fits: 45 + 2 + 3 = 50 bytes.
    const Case cases[] = {
        {fifty, fifty},
        {fifty + "z", std::string(47, 'a') + "..."},
        {across, std::string(46, 'b') + "..."},
        {std::string(45, 'b') + "\xC3\xA9" + std::string(10, 'c'), std::string(45, 'b') + "\xC3\xA9..."},
    };
    for (const auto& c : cases) EXPECT_EQ(bridge::task_name(c.description), c.name) << c.description;
    // first_words splits on any whitespace including tabs, joins with single spaces, keeps at most
    // five words and gives an empty string for blank input.
    EXPECT_EQ(bridge::first_words("  open the\tmail  app "), "open the mail app");
    EXPECT_EQ(bridge::first_words("one two three four five six seven eight"), "one two three four five");
    EXPECT_EQ(bridge::first_words("   "), "");
}

TEST_F(BridgeCommands, RunsAnnounceTheirStartAndEndInOrder) {
    const auto id = save_automation("Saved");
    command("execute_task", {{"automation_id", id}, {"task_description", "today"}});
    // A saved automation's start broadcast carries only its id and description; the command answer
    // also has a status message.
    EXPECT_EQ(broadcasts(2),
              (std::vector<json>{
                  {{"type", "task_started"}, {"payload", {{"automation_id", id}, {"task_description", "today"}}}},
                  {{"type", "task_completed"},
                   {"payload", {{"automation_id", id}, {"status_message", "Task completed successfully"}}}}}));
    ASSERT_TRUE(engine_run::RUN_SLOT().wait_until_free(60s));

    // Setting the fake runner's outcome to a failure makes the next run end with that error.
    runner->outcome = core::fail("Nothing to click");
    const std::string description = std::string(51, 'd');
    // A new description first creates an automation, so the answer says "Creating task..." and has
    // no automation_id yet; the id appears only in the later broadcasts.
    EXPECT_EQ(command("execute_task", {{"task_description", description}, {"agent_mode", true}}),
              (json{{"type", "task_started"},
                    {"payload", {{"task_description", description}, {"status_message", "Creating task..."}}}}));
    const auto seen = broadcasts(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (json{{"type", "task_started"},
                             {"payload",
                              {{"task_description", description}, {"status_message", "Creating and starting task..."}}}}));
    // The created id is read from the failure broadcast and then checked against the runner's
    // request and the stored row.
    const auto created = seen[1].at("payload").at("automation_id").get<std::int64_t>();
    EXPECT_EQ(seen[1], (json{{"type", "task_failed"},
                             {"payload",
                              {{"automation_id", created},
                               {"error", "Nothing to click"},
                               {"status_message", "Task failed: Nothing to click"}}}}));
    const auto runs = runner->runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].request.automation_id, created);
    EXPECT_EQ(runs[1].request.additional_instructions, description);
    EXPECT_TRUE(runs[1].agent_mode);
    const auto name = store.db([&](SQLite::Database& db) {
        return repository::automation_repository::get_automation_by_id(db, created);
    });
    ASSERT_TRUE(name && *name);
    // The stored name follows task_name, so 51 'd' become 47 'd' plus "...", while the objective
    // keeps the full description.
    EXPECT_EQ((*name)->name, std::string(47, 'd') + "...");
    EXPECT_EQ((*name)->objective, description);
}

TEST_F(BridgeCommands, ANewTaskThatCannotBeStoredFailsWithoutRunning) {
    // Renaming the table makes storing the new automation fail.
    store.db([](SQLite::Database& db) { db.exec("ALTER TABLE automations RENAME TO automations_gone"); }).value();
    command("execute_task", {{"task_description", "file the report"}});
    EXPECT_EQ(broadcasts(2).back(),
              (json{{"type", "task_failed"},
                    {"payload", {{"error", "Failed to create automation"}, {"status_message", "Failed to create task"}}}}));
    // Waiting for the slot before checking the runner means the check is not made while the
    // creation attempt may still be in progress.
    ASSERT_TRUE(engine_run::RUN_SLOT().wait_until_free(60s));
    EXPECT_TRUE(runner->runs().empty());
}

TEST_F(BridgeCommands, WhileARunHoldsTheSlotNothingIsStoredOrStarted) {
    // Holding the lease here makes the slot busy for every command below.
    auto lease = engine_run::RUN_SLOT().take();
    ASSERT_TRUE(lease);
    EXPECT_EQ(command("get_status"),
              (json{{"type", "status_update"}, {"payload", {{"is_running", true}, {"status_message", "Automation is running"}}}}));
    const std::string refusal(engine_run::kRunInProgressText);
    // A new description is refused with the slot's in-progress text before anything is stored, as
    // automation_count confirms.
    EXPECT_EQ(command("execute_task", {{"task_description", "new work"}}),
              (json{{"type", "task_failed"}, {"payload", {{"error", refusal}, {"status_message", "Task failed: " + refusal}}}}));
    // An id-based request still echoes its automation_id in the answer, even for an id with no
    // stored automation, yet no run starts.
    EXPECT_EQ(command("execute_task", {{"automation_id", 3}}).at("payload").at("automation_id"), 3);
    EXPECT_EQ(automation_count(), 0);
    EXPECT_TRUE(runner->runs().empty());
    // Giving the lease back frees the slot, so get_status reports idle again.
    std::move(*lease).give_back({});
    EXPECT_EQ(command("get_status").at("payload"), (json{{"is_running", false}, {"status_message", "Idle"}}));
}

TEST_F(BridgeCommands, StopTaskStopsTheRunItWasMeantForAndAnswersWhileIdle) {
    // Stopping while idle still answers, broadcasts the stop and sends the window a
    // playback_status event.
    EXPECT_EQ(command("stop_task"), (json{{"type", "task_stopped"}, {"payload", {{"status_message", "Task stopped"}}}}));
    EXPECT_EQ(broadcasts(1).at(0),
              (json{{"type", "task_stopped"}, {"payload", {{"status_message", "Task stopped by remote command"}}}}));
    EXPECT_EQ(recorded.named("playback_status").at(0).payload,
              (json{{"isPlaying", false}, {"progress", 0.0}, {"statusMessage", "Automation stopped (from web)"}}));

    const auto id = save_automation("Long");
    // hold keeps the fake run from finishing by itself, so stop_task reaches a run in progress;
    // the fixture's destructor releases it.
    runner->hold();
    command("execute_task", {{"automation_id", id}});
    ASSERT_TRUE(runner->wait_for_runs(1));
    EXPECT_EQ(broadcasts(1).at(0).at("type"), "task_started");
    command("stop_task");
    // The stop's own broadcast and the stopped run's come in either order.
    const auto seen = broadcasts(2);
    const json run_end = {{"type", "task_stopped"}, {"payload", {{"automation_id", id}, {"status_message", "Task stopped"}}}};
    // Exactly one broadcast is the stopped run's own, carrying its automation id, and none reports
    // completion.
    EXPECT_EQ(std::ranges::count(seen, run_end), 1) << json(seen);
    EXPECT_EQ(std::ranges::count_if(seen, [](const json& e) { return e.at("type") == "task_completed"; }), 0);
}

TEST_F(BridgeCommands, HistoryTakesAnIntegerLimitElseTwenty) {
    const auto id = save_automation("Saved");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(repository::run_records::open_execution_run(store, id, std::nullopt));
    struct Case {
        json payload;
        std::size_t runs;
    };
    // Only a JSON integer is taken as the limit: 0 gives none and 1 gives one. The string "1",
    // 1.0, 1.5, an array payload or no payload fall back to the default of twenty, which here
    // returns all three runs. -1 also returns all three.
    const Case cases[] = {
        {{{"limit", 0}}, 0},   {{{"limit", -1}}, 3},  {{{"limit", 1}}, 1},       {{{"limit", "1"}}, 3},
        {{{"limit", 1.0}}, 3}, {{{"limit", 1.5}}, 3}, {json::array({1}), 3},   {nullptr, 3},
    };
    for (const auto& c : cases) {
        const auto answer = command("get_history", c.payload);
        EXPECT_EQ(answer.at("type"), "history_list");
        EXPECT_EQ(answer.at("payload").at("history").size(), c.runs) << c.payload;
    }
    const auto first = command("get_history", {{"limit", 1}}).at("payload").at("history").at(0);
    EXPECT_EQ(first.at("automation_name"), "Saved");
    // A run that was opened but never closed reports status "running" and a null error.
    EXPECT_EQ(first.at("status"), "running");
    EXPECT_TRUE(first.at("error").is_null());
    // 4294967297 is 2^32 + 1, so keeping only its low 32 bits leaves 1.
    EXPECT_EQ(bridge::read_history_limit({{"limit", 4294967297LL}}), 1) << "the low 32 bits";
}

TEST_F(BridgeCommands, ListsAutomationsAsSummariesAndIgnoresUnknownTypes) {
    const auto id = save_automation("Saved");
    const auto answer = command("list_automations");
    ASSERT_EQ(answer.at("type"), "automations_list");
    const auto summary = answer.at("payload").at("automations").at(0);
    EXPECT_EQ(summary.at("id"), id);
    EXPECT_EQ(summary.at("name"), "Saved");
    EXPECT_TRUE(summary.at("description").is_null());
    // A summary holds exactly six fields, and a missing description comes back as null.
    EXPECT_EQ(summary.size(), 6u);
    // Command types match case-sensitively, so "PING" gets no answer, and auth gets none from
    // handle_command either.
    EXPECT_TRUE(command("PING").is_null());
    EXPECT_TRUE(command("auth").is_null());
}

}  // namespace
}  // namespace bridge_test
