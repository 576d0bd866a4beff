#pragma once
// An application for bridge tests: a fresh store, its own events and runtime,
// a fake task runner and a bridge state of its own.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "configuration/database.hpp"
#include "configuration/state.hpp"
#include "core/events.hpp"
#include "core/runtime.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/remote_bridge/bridge_app.hpp"
#include "engine/remote_bridge/bridge_state.hpp"
#include "remote_bridge/fake_task_runner.hpp"
#include "repository/automation_repository.hpp"
#include "repository/run_records.hpp"
#include "support/event_recorder.hpp"
#include "support/log_capture.hpp"
#include "support/run_state_reset.hpp"
#include "support/temp_dir.hpp"

namespace bridge_test {

class BridgeFixture : public ::testing::Test {
protected:
    BridgeFixture() {
        test_support::reset_run_state();
        repository::run_records::forget_live_runs_for_tests();
        store.set_connection(configuration::database::initialize_database(dir.path()).value());
    }
    ~BridgeFixture() override {
        runner->release();
        EXPECT_TRUE(engine_run::RUN_SLOT().wait_until_free(std::chrono::seconds(60)));
        runtime.shutdown();
        test_support::reset_run_state();
    }

    std::int64_t save_automation(const std::string& name) {
        return store
            .db([&](SQLite::Database& db) {
                return repository::automation_repository::save_automation(db, name, "objective of " + name, "", "");
            })
            .value();
    }

    test_support::TempDir dir;
    // Emplaced by tests that read the bridge's log; it outlives the runtime's
    // connections, which log until the runtime has shut down.
    std::optional<test_support::LogCapture> log;
    configuration::state::AppState store;
    core::AppHandle events;
    test_support::EventRecorder recorded{events};
    engine::remote_bridge::BridgeState state;
    std::shared_ptr<FakeTaskRunner> runner = std::make_shared<FakeTaskRunner>();
    core::Runtime runtime{2};
    engine::remote_bridge::BridgeApp app{events, store, runtime, runner, nullptr};
};

}  // namespace bridge_test
