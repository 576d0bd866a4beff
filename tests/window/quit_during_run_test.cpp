// Quitting the windowed program while an automation runs: the run is stopped
// as the stop button stops it, and the program exits 0 once the run has ended.

#include <SQLiteCpp/Database.h>

#include <chrono>
#include <string>

#include "configuration/database.hpp"
#include "support/mock_http_server.hpp"
#include "window/program_fixture.hpp"

namespace window_test {
namespace {

using nlohmann::json;

using QuitDuringRunTest = ProgramTest;

TEST_F(QuitDuringRunTest, SigtermStopsTheRunningAutomationAndExitsZero) {
    // The model never answers: the run waits in its first call until it is stopped.
    test_support::MockHttpServer model;
    model.on("POST", "/v1/messages", test_support::MockResponse::with_fault(test_support::Fault::stall_before_headers));
    start({{"VESTREL_SIM_DESKTOP", (test_support::suite_dir("desktop") / "fixtures" / "browser.json").string()},
           {"VESTREL_ANTHROPIC_URL", model.base_url()}});
    ASSERT_TRUE(invoke_tool(*program, "update_settings", claude_settings()));
    ASSERT_TRUE(invoke_tool(*program, "save_automation", {{"name", "Sign up"}, {"objective", "Sign up"}, {"steps", json::array()}}));

    const auto started = page(
        "return JSON.parse(await window.webkit.messageHandlers.vestrel.postMessage("
        "{cmd: 'play_automation', args: {automationId: 1}, key: window.__vestrelPageKey}));");
    ASSERT_EQ(started, json({{"ok", true}, {"value", nullptr}}));
    ASSERT_TRUE(model.wait_for_requests(1, std::chrono::seconds(60))) << program->output();

    const auto signalled = std::chrono::steady_clock::now();
    auto code = program->stop();
    ASSERT_TRUE(code.has_value()) << code.error();
    EXPECT_EQ(*code, 0) << program->output();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(20));
    EXPECT_NE(program->output().find("Stopping the running automation before exiting"), std::string::npos);

    SQLite::Database db((program->data_folder() / configuration::database::database_file_name).string(),
                        SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("SELECT group_concat(status) FROM automation_execution_runs").getString(), "stopped");
}

}  // namespace
}  // namespace window_test
