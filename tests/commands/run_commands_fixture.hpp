#pragma once
// A command test that plays runs: the manual clock, the simulated browser with
// its sign-up page, a loopback model of type `Model`, a temporary application
// with Claude chosen and an event recorder; the tear-down waits for the run slot
// and resets the engine's process-wide run state.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "repository/run_records.hpp"
#include "support/accessibility_state_reset.hpp"
#include "support/event_recorder.hpp"
#include "support/manual_clock.hpp"
#include "support/run_state_reset.hpp"
#include "support/scoped_desktop.hpp"
#include "support/sign_up_model.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "test_app.hpp"

namespace commands_test {

template <class Model>
class RunCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::prepare_sign_up_run(
            desktop, (test_support::suite_dir("desktop") / "fixtures" / "browser.json").string());
        app.choose_claude();
    }
    void TearDown() override {
        model.release();
        EXPECT_TRUE(engine::automation_agent_engine::RUN_SLOT().wait_until_free(std::chrono::seconds(60)));
        app.runtime.shutdown();
        test_support::reset_run_state();
        test_support::reset_accessibility_state();
        engine::memory_manager::clear_memory();
    }

    // Saves an automation with no steps and returns its id.
    std::int64_t save_sign_up_automation() {
        auto saved = app.call("save_automation",
                              R"({"name": "Sign up", "objective": "Sign up for the newsletter", "steps": []})");
        EXPECT_TRUE(saved.ok) << saved.text;
        return saved.ok ? std::stoll(saved.text) : 0;
    }
    std::vector<entity::automation_execution::ExecutionRunWithSteps> runs() {
        return repository::run_records::list_recent_runs(app.context, 10).value();
    }

    test_support::ScopedManualClock clock{{.auto_advance = true}};
    std::optional<test_support::ScopedDesktop> desktop;
    Model model;
    test_support::TempDir dir;
    TestApp app{dir / "data"};
    test_support::EventRecorder events{app.events};
};

}  // namespace commands_test
