// A run that fails in the built program's window: the page shows the failure
// and the engine's reason where the run is shown, not a stop.

#include <string>

#include "support/test_paths.hpp"
#include "window/program_fixture.hpp"

namespace window_test {
namespace {

using nlohmann::json;

using FailedRunWindowTest = ProgramTest;

TEST_F(FailedRunWindowTest, ARunWhoseModelIsUnreachableShowsItsFailureAndWhy) {
    // Nothing listens on this loopback port: the run's first model call is refused.
    start({{"VESTREL_SIM_DESKTOP", (test_support::suite_dir("desktop") / "fixtures" / "browser.json").string()},
           {"VESTREL_ANTHROPIC_URL", "http://127.0.0.1:1"}});
    // Onboarding saves its settings as it closes; the test's own come after.
    ASSERT_TRUE(eventually([&] { return through_onboarding(); }));
    ASSERT_TRUE(invoke_tool(*program, "update_settings", claude_settings()));
    ASSERT_TRUE(invoke_tool(*program, "save_automation",
                            {{"name", "Sort downloads"}, {"objective", "Sort my downloads"}, {"steps", json::array()}}));
    // The earlier run's "Run Again" plays the plan.
    ASSERT_NO_FATAL_FAILURE(open_completed_run(std::nullopt));
    ASSERT_TRUE(eventually([&] {
        return page("const again = button(document, 'Run Again'); if (again) again.click(); return !!again;") ==
               json(true);
    }));

    const std::string failure = "Automation failed: Failed to send request to Claude API: Couldn't connect to server";
    EXPECT_TRUE(eventually([&] { return shows(failure); }, 60s))
        << page("return document.body.innerText;").value_or(json()).dump() << program->output();
    EXPECT_FALSE(shows("Task stopped"));
    screenshot("failed-run");
    stop();
}

}  // namespace
}  // namespace window_test
