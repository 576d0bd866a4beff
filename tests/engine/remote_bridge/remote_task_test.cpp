// The remote task command's three ways to run a task, with a fresh store and a
// fake run entry and planner.

#include <gtest/gtest.h>

#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/remote_bridge/remote_task.hpp"
#include "remote_bridge/bridge_fixture.hpp"

namespace bridge_test {
namespace {

namespace bridge = engine::remote_bridge;

// The fixture supplies app, store, the fake runner and save_automation.
class RemoteTask : public BridgeFixture {
protected:
    core::Result<std::string> execute(bridge::RemoteTaskRequest request) {
        return bridge::execute_remote_task(app, request);
    }
    // Reads one stored automation; .value() fails loudly if the database call itself errored, and
    // the optional is empty when no row has that id.
    std::optional<entity::automation::Automation> automation(std::int64_t id) {
        return store
            .db([&](SQLite::Database& db) { return repository::automation_repository::get_automation_by_id(db, id); })
            .value();
    }
    // The newest row's id, used to check that a new agent task runs the automation it just stored.
    std::int64_t last_automation_id() {
        return store.db([](SQLite::Database& db) { return db.execAndGet("SELECT MAX(id) FROM automations").getInt64(); })
            .value();
    }
};

// Requests are {description, automation id, agent mode}. With an id, the saved automation runs,
// with the description as extra instructions only when it is non-empty. In agent mode without an
// id, a new automation is stored from the description and run with it as instructions. No path
// here asks the planner.
TEST_F(RemoteTask, RunsASavedAutomationANewAgentTaskOrAGeneratedOne) {
    const auto saved = save_automation("Saved");
    const std::string fifty(50, 'f');
    struct Case {
        std::string name;
        bridge::RemoteTaskRequest request;
        // For a run: whether it uses the saved automation, its instructions, its mode.
        bool runs_saved;
        std::optional<std::string> instructions;
        bool agent_mode;
        std::string new_name;  // the stored name of a new agent-mode automation
    };
    const std::vector<Case> cases = {
        {"saved", {"", saved, false}, true, std::nullopt, false, ""},
        {"saved with instructions", {"skip the intro", saved, false}, true, "skip the intro", false, ""},
        {"saved in agent mode", {"", saved, true}, true, std::nullopt, true, ""},
        {"new agent task of 50 bytes", {fifty, std::nullopt, true}, false, fifty, true, fifty},
        {"new agent task of 51 bytes", {fifty + "g", std::nullopt, true}, false, fifty + "g", true,
         std::string(47, 'f') + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting before and after checks that each request starts exactly one run.
        const auto before = runner->runs().size();
        EXPECT_EQ(execute(c.request), "Task completed");
        const auto runs = runner->runs();
        ASSERT_EQ(runs.size(), before + 1);
        const auto& run = runs.back();
        EXPECT_EQ(run.request.additional_instructions, c.instructions);
        EXPECT_EQ(run.agent_mode, c.agent_mode);
        if (c.runs_saved) {
            EXPECT_EQ(run.request.automation_id, saved);
            continue;
        }
        EXPECT_EQ(run.request.automation_id, last_automation_id());
        const auto created = automation(run.request.automation_id);
        ASSERT_TRUE(created);
        EXPECT_EQ(created->name, c.new_name);
        EXPECT_EQ(created->objective, c.request.task_description);
        EXPECT_EQ(created->generalized_script, "");
    }
    EXPECT_TRUE(runner->generations().empty());
}

// Without an id or agent mode, the description goes to the planner under a name made of its first
// five words, e.g. "find the cheapest flight to". A success with an id runs that automation
// plainly. A success without an id, or a failure, answers with text and runs nothing: the
// planner's own error when it gives one, otherwise a fixed message.
TEST_F(RemoteTask, GeneratedTasksAreNamedByTheirFirstFiveWords) {
    struct Case {
        std::string description;
        engine::synthetic_automation::SyntheticGenerationResponse response;
        core::Result<std::string> answer;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"open the mail", {.success = true, .automation_id = 41, .generated_name = "Mail"}, "Task completed",
         "open the mail"},
        {"find the cheapest flight to Oslo next Friday morning",
         {.success = true, .automation_id = 42},
         "Task completed",
         "find the cheapest flight to"},
        {"do it", {.success = true}, core::fail("Synthetic generation succeeded but no automation_id returned"), "do it"},
        {"do it", {.success = false, .error = "No API key"}, core::fail("No API key"), "do it"},
        {"do it", {.success = false}, core::fail("Unknown error generating automation"), "do it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // The fake answers with whatever is set before the call.
        runner->generation = c.response;
        const auto runs_before = runner->runs().size();
        EXPECT_EQ(execute({c.description, std::nullopt, false}), c.answer);
        const auto generation = runner->generations().back();
        EXPECT_EQ(generation.prompt, c.description);
        EXPECT_EQ(generation.name, c.name);
        const auto runs = runner->runs();
        if (!c.response.success || !c.response.automation_id) {
            EXPECT_EQ(runs.size(), runs_before) << "nothing runs";
            continue;
        }
        ASSERT_EQ(runs.size(), runs_before + 1);
        EXPECT_EQ(runs.back().request.automation_id, *c.response.automation_id);
        EXPECT_FALSE(runs.back().request.additional_instructions);
        EXPECT_FALSE(runs.back().agent_mode);
    }
}

// An empty description without an id is refused even in agent mode. Planner and run failures come
// back as their own text. After a failed run the slot is free, and its last record holds that
// run's outcome.
TEST_F(RemoteTask, FailuresComeBackAsTheirText) {
    EXPECT_EQ(execute({"", std::nullopt, true}), core::Result<std::string>(core::fail("No task description or automation ID provided")));
    runner->generation = core::fail("planner unreachable");
    EXPECT_EQ(execute({"plan it", std::nullopt, false}), core::Result<std::string>(core::fail("planner unreachable")));
    runner->outcome = core::fail("Automation not found");
    EXPECT_EQ(execute({"", 99, false}), core::Result<std::string>(core::fail("Automation not found")));
    EXPECT_FALSE(engine_run::RUN_SLOT().held());
    EXPECT_EQ(engine_run::RUN_SLOT().last_finished()->outcome, core::Result<void>(core::fail("Automation not found")));
}

// The slot is taken first, so all three paths must refuse with the in-progress text before they
// store a row, ask the planner or call the runner. The row count of zero shows the agent-mode path
// wrote nothing.
TEST_F(RemoteTask, WhileARunHoldsTheSlotNothingIsStoredGeneratedOrStarted) {
    auto lease = engine_run::RUN_SLOT().take();
    ASSERT_TRUE(lease);
    const core::Result<std::string> refused = core::fail(std::string(engine_run::kRunInProgressText));
    EXPECT_EQ(execute({"new", std::nullopt, true}), refused);
    EXPECT_EQ(execute({"new", std::nullopt, false}), refused);
    EXPECT_EQ(execute({"", 5, false}), refused);
    EXPECT_TRUE(runner->runs().empty());
    EXPECT_TRUE(runner->generations().empty());
    EXPECT_EQ(store.db([](SQLite::Database& db) { return db.execAndGet("SELECT COUNT(*) FROM automations").getInt64(); })
                  .value(),
              0);
    // give_back consumes the lease, freeing the slot for later tests.
    std::move(*lease).give_back({});
}

}  // namespace
}  // namespace bridge_test
