#include "startup/store_steps.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "configuration/database.hpp"
#include "core/exclusive_slot.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/provider_config/provider_config.hpp"
#include "platform/shell/fake/fake_shell.hpp"
#include "startup/slot_places.hpp"
#include "support/folder_states.hpp"
#include "support/scoped_env.hpp"
#include "support/scoped_model_settings.hpp"
#include "support/scoped_run_slot_sharing.hpp"
#include "support/scoped_terminal_handle.hpp"
#include "support/stopped_taker.hpp"
#include "support/temp_dir.hpp"

namespace startup {
namespace {

using engine::provider_config::Provider;
using platform::shell::FakeShell;

class StoreSteps : public ::testing::Test {
protected:
    test_support::TempDir dir;
    FakeShell shell{{.data = dir / "data", .log = dir / "data" / "logs"}};
    // Setup hands these to the rest of the process.
    test_support::ScopedTerminalHandle terminal_handle{nullptr};
    test_support::ScopedRunSlotSharing run_slot_sharing{{}};
    test_support::ScopedModelSettings models{{}};
    // The bridge that setup starts stays on this machine, on a port of its own.
    test_support::ScopedEnv bridge_listen{{"VESTREL_BRIDGE_LISTEN", "127.0.0.1:0"}};

    std::filesystem::path database_file() const { return shell.app_data_dir() / "vestrelworkflows.sqlite"; }

    // One start of the application, as far as the store is concerned.
    core::Result<std::shared_ptr<configuration::state::AppState>> start() {
        if (!shell.window("main")) shell.add_window("main", {});
        SetupContext context{.shell = shell, .context = context::built_in_context(), .args = {"vestrel"},
                             .tray_menu = {}};
        TRY_VOID(run_setup(context));
        return context.app_state;
    }

    // Changes the file between starts, as an earlier run or the user would have.
    void prepare(const std::string& sql) {
        auto db = configuration::database::initialize_database(shell.app_data_dir());
        ASSERT_TRUE(db) << db.error();
        (*db)->exec(sql);
    }

    // A store with one run row "running", opened once: opening closes a folder
    // that is not shared, as at a start.
    std::shared_ptr<SQLite::Database> store_with_a_running_row() {
        prepare(
            "INSERT INTO automations (id, name, objective, raw_script, generalized_script, created_at, "
            "updated_at) VALUES (1, 'a', '', '', '', '', '');"
            "INSERT INTO automation_execution_runs (automation_id, started_at, status) VALUES (1, 't', "
            "'running');");
        return configuration::database::initialize_database(shell.app_data_dir()).value();
    }

    // The start's closing of stale runs, on a connection opened once.
    core::Result<void> interrupt_stale_runs_on(std::shared_ptr<SQLite::Database> database) {
        SetupContext context{
            .shell = shell, .context = context::built_in_context(), .args = {"vestrel"}, .tray_menu = {}};
        context.database = std::move(database);
        return interrupt_stale_runs(context);
    }

    // A run of another process holding the run slot through `files` until the
    // taker is ended.
    static std::unique_ptr<test_support::StoppedTaker> run_of_another_process(
        engine::automation_agent_engine::RunSlotFiles files) {
        return std::make_unique<test_support::StoppedTaker>(
            [files](const core::ExclusiveSlot::Options&) {
                engine::automation_agent_engine::share_run_slot_across_processes(
                    test_support::fixed_run_slot_place(files));
                auto run = engine::automation_agent_engine::RUN_SLOT().take();
                if (!run) return 'e';
                new engine::automation_agent_engine::RunLease(std::move(*run));  // held until killed
                return 'w';
            },
            1 << 20);
    }

    static std::string rows_of(SQLite::Database& db, const std::string& sql) {
        std::string out;
        SQLite::Statement q(db, sql);
        while (q.executeStep()) out += (out.empty() ? "" : ",") + q.getColumn(0).getString();
        return out;
    }

    static std::string query(configuration::state::AppState& state, const std::string& sql) {
        return state.db([&](SQLite::Database& db) { return rows_of(db, sql); }).value();
    }
};

TEST_F(StoreSteps, AStartLeavesTheSharedConnectionReadyWithRolesSeededOnce) {
    for (int start_number = 1; start_number <= 2; ++start_number) {
        auto state = start();
        ASSERT_TRUE(state) << state.error();
        EXPECT_EQ(query(**state, "SELECT COUNT(*) FROM user_skills WHERE skill_type = 'role'"), "4");
        EXPECT_EQ(query(**state, "SELECT setting_value FROM settings WHERE setting_key = 'api_choice'"), "proxy");
    }
    struct stat st {};
    ASSERT_EQ(::stat(database_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StoreSteps, RunsLeftRunningAreMarkedInterrupted) {
    prepare(
        "INSERT INTO automations (id, name, objective, raw_script, generalized_script, created_at, updated_at)"
        " VALUES (1, 'a', '', '', '', '', '');"
        "INSERT INTO automation_execution_runs (automation_id, started_at, status) VALUES (1, 't', 'running'),"
        " (1, 't', 'completed');");
    auto state = start();
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(query(**state, "SELECT status FROM automation_execution_runs ORDER BY id"), "interrupted,completed");
}

// While another process on the data folder holds the run slot, a row it says
// is running may be its live run: the start leaves it as it is, and a run here
// is refused until that process lets go.
TEST_F(StoreSteps, RunsOfAnotherLiveProcessAreLeftRunning) {
    prepare(
        "INSERT INTO automations (id, name, objective, raw_script, generalized_script, created_at, updated_at)"
        " VALUES (1, 'a', '', '', '', '', '');"
        "INSERT INTO automation_execution_runs (automation_id, started_at, status) VALUES (1, 't', 'running');");
    auto other_process = core::ExclusiveSlot::try_take(shell.app_data_dir() / "automation_run.hold");
    ASSERT_TRUE(other_process && *other_process);
    auto state = start();
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(query(**state, "SELECT status FROM automation_execution_runs"), "running");

    auto refused = engine::automation_agent_engine::RUN_SLOT().take();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Another automation is already running");
    other_process->reset();
    auto admitted = engine::automation_agent_engine::RUN_SLOT().take();
    ASSERT_TRUE(admitted) << admitted.error();
    std::move(*admitted).give_back({});
}

// A run of another process holds the slot it took at one owner and mode of the
// data folder; the folder's owner or mode then changes, and a process starting
// at the new one (every pair, both ways; owners other than the user's as root)
// leaves the run's row running and admits no run until that process ends. The
// folder keeps the owner and mode it was given.
TEST_F(StoreSteps, ARunHeldWhileTheDataFolderChangesOwnerOrModeKeepsEveryStartOut) {
    const auto database = store_with_a_running_row();
    const auto data = shell.app_data_dir();
    test_support::TempDir slot_root;
    const auto seen = test_support::folder_states({0700, 0711, 0750, 0755, 0770, 0777, 01777});
    const auto places_at = [&](const test_support::FolderState& folder) {
        EXPECT_TRUE(test_support::give(data, folder));
        return run_slot_place(data, slot_root.path());
    };
    for (const auto& held_at : seen) {
        for (const auto& started_at : seen) {
            SCOPED_TRACE(testing::Message() << "held at " << held_at << "; started at " << started_at);
            const auto held_places = places_at(held_at);
            ASSERT_TRUE(held_places) << held_places.error();
            const auto other_run = run_of_another_process(*held_places);
            ASSERT_EQ(other_run->answer(), 'w');

            ASSERT_TRUE(places_at(started_at));
            test_support::ScopedRunSlotSharing sharing{
                [&] { return run_slot_place(data, slot_root.path()); }};
            ASSERT_TRUE(interrupt_stale_runs_on(database));
            EXPECT_EQ(rows_of(*database, "SELECT status FROM automation_execution_runs"), "running");
            auto refused = engine::automation_agent_engine::RUN_SLOT().take();
            if (refused) {
                ADD_FAILURE() << "two runs at once";
                std::move(*refused).give_back({});
            } else {
                EXPECT_EQ(refused.error(), "Another automation is already running");
            }

            other_run->end();
            auto admitted = engine::automation_agent_engine::RUN_SLOT().take();
            ASSERT_TRUE(admitted) << admitted.error();
            std::move(*admitted).give_back({});
            struct stat info {};
            ASSERT_EQ(::stat(data.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, started_at.mode) << "the data folder keeps its mode";
            EXPECT_EQ(info.st_uid, started_at.owner) << "and its owner";
            if (HasFailure()) return;
        }
    }
}

// Where the run slot can be neither taken nor checked (another account's
// folder stands where the user's own one for the slot's file would be), a
// start leaves every "running" row as it is, whether or not a run of another
// process holds the store, and refuses a run, naming that account.
TEST_F(StoreSteps, AStartThatCannotCheckTheRunSlotClosesNoRunningRow) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another account's folder can only be made here as root (CI runs as root)";
    const auto database = store_with_a_running_row();
    const auto data = shell.app_data_dir();
    test_support::TempDir slot_root;
    const auto foreign = slot_root / ("vestrel-" + std::to_string(::geteuid()));
    std::filesystem::create_directory(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    ::chmod(data.c_str(), 0777);
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "a run of another process holds the store" : "no run holds it");
        // Taken while the folder was the user's alone.
        const auto other_run = held ? run_of_another_process({data / "automation_run.hold"}) : nullptr;
        if (other_run) ASSERT_EQ(other_run->answer(), 'w');

        test_support::ScopedRunSlotSharing sharing{[&] { return run_slot_place(data, slot_root.path()); }};
        ASSERT_TRUE(interrupt_stale_runs_on(database));
        EXPECT_EQ(rows_of(*database, "SELECT status FROM automation_execution_runs"), "running");
        auto refused = engine::automation_agent_engine::RUN_SLOT().take();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(),
                  "No automation can start: Failed to create lock file: " + foreign.string() +
                      ": a folder of another account (user nobody, uid 65534) stands there");
    }
}

TEST_F(StoreSteps, AFileThatIsNoDatabaseEndsTheStartBeforeTheConnectionIsShared) {
    dir.write("data/vestrelworkflows.sqlite", "not a database");
    shell.add_window("main", {});
    SetupContext context{.shell = shell, .context = context::built_in_context(), .args = {"vestrel"},
                         .tray_menu = {}};
    auto started = run_setup(context);
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().find("Database initialization failed!"), std::string::npos) << started.error();
    EXPECT_NE(started.error().find("file is not a database"), std::string::npos) << started.error();
    EXPECT_EQ(context.app_state->db([](SQLite::Database&) { return 0; }).error(), "Database not initialized");
}

TEST_F(StoreSteps, StoredSubscriptionModelsThatNoLongerExistAreCleared) {
    struct Case {
        std::string stored;
        std::string kept;
    };
    for (const Case& c : {Case{"gpt-5", ""}, Case{"gpt-5-codex", ""}, Case{"gpt-5.1", "gpt-5.1"},
                          Case{"GPT-5", "GPT-5"}}) {
        prepare("INSERT OR REPLACE INTO settings VALUES ('model_openai_codex', '" + c.stored + "');"
                "INSERT OR REPLACE INTO settings VALUES ('model_grok', 'grok-4');"
                "INSERT OR REPLACE INTO settings VALUES ('openai_codex_reasoning_effort', 'high');");
        auto state = start();
        ASSERT_TRUE(state) << state.error();
        EXPECT_EQ(query(**state, "SELECT setting_value FROM settings WHERE setting_key = 'model_openai_codex'"),
                  c.kept);
        const auto expected_model =
            c.kept.empty() ? std::string(engine::provider_config::default_model(Provider::OpenAICodex)) : c.kept;
        EXPECT_EQ(engine::provider_config::get_model(Provider::OpenAICodex), expected_model) << c.stored;
        EXPECT_EQ(engine::provider_config::get_model(Provider::Grok), "grok-4");
        EXPECT_EQ(engine::provider_config::get_openai_codex_reasoning_effort(), "high");
    }
}

}  // namespace
}  // namespace startup
