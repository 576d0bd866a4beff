// The observe stage against the simulated desktop: refreshes, office context,
// the published element list and the stored state.
#include "engine/automation_agent_engine/update_app_state.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "engine/automation_agent_engine/element_cache.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "support/script_recorder.hpp"
#include "support/accessibility_state_reset.hpp"
#include "support/log_capture.hpp"
#include "support/manual_clock.hpp"
#include "support/run_state_reset.hpp"
#include "support/scoped_desktop.hpp"
#include "support/scoped_script_runner.hpp"
#include "support/test_run.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/recorder.hpp"

namespace {

using namespace engine::automation_agent_engine;
using nlohmann::json;
using std::chrono::milliseconds;

// One application in front whose window holds `buttons` buttons.
json application(const std::string& name, int pid, int buttons, const std::string& title = "Start") {
    json children = json::array();
    for (int i = 1; i <= buttons; ++i)
        children.push_back({{"role", "AXButton"}, {"title", "B" + std::to_string(i)}});
    return {{"name", name},
            {"pid", pid},
            {"windows", {{{"role", "AXWindow"}, {"title", title}, {"children", children}}}}};
}

std::unique_ptr<platform::desktop::SimulatedDesktop> desktop_of(const std::vector<json>& apps) {
    json fixture{{"front", apps.front()["name"]}, {"applications", apps}};
    auto loaded = platform::desktop::SimulatedDesktop::from_json_text(fixture.dump());
    EXPECT_TRUE(loaded.has_value()) << loaded.error();
    return std::move(*loaded);
}

std::vector<std::string> keys(platform::desktop::SimulatedDesktop& desktop) {
    std::vector<std::string> lines;
    for (const auto& line : desktop.log())
        if (line.starts_with("key down")) lines.push_back(line);
    return lines;
}

bool logged(platform::desktop::SimulatedDesktop& desktop, const std::string& line) {
    const auto log = desktop.log();
    return std::ranges::find(log, line) != log.end();
}

engine::types::RefreshMetrics metrics() {
    std::lock_guard lock(REFRESH_METRICS().mutex);
    return REFRESH_METRICS().value;
}

class Observe : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::reset_run_state();
        test_support::reset_accessibility_state();
    }
    void TearDown() override {
        test_support::reset_run_state();
        test_support::reset_accessibility_state();
    }
    // Sleeps of the acting layer go to the process clock.
    test_support::ScopedManualClock process_clock{{.auto_advance = true}};
};

// A Chrome page of 24 buttons falls below the browser threshold, so the first observation sends
// one reload key and relaunches the browser. The simulated page still has 24 elements after the
// reload, so the refresh also counts as failed.
TEST_F(Observe, ABrowserPageWithTooFewElementsIsReloadedOnce) {
    test_support::ScopedDesktop desktop(desktop_of({application("Google Chrome", 600, 24, "Docs")}));
    test_support::TestRun run({.auto_advance = true});

    auto state = update_app_state(run.context);
    EXPECT_EQ(state.elements.size(), 24u);
    const auto first = keys(*desktop);
    ASSERT_EQ(first.size(), 1u) << "one reload key";
    EXPECT_NE(first[0].find("control"), std::string::npos) << first[0];
    EXPECT_TRUE(logged(*desktop, "launch Google Chrome ok"));
    // The low-count counter rises on each observation under the threshold, while a reload happens
    // only once per page.
    EXPECT_EQ(metrics().low_count_refreshes, 1u);
    EXPECT_EQ(metrics().failed_refreshes, 1u);

    // Clearing the log makes the key lines checked next belong only to the second observation.
    desktop->clear_log();
    update_app_state(run.context);
    EXPECT_TRUE(keys(*desktop).empty()) << "the same page is not reloaded again";
    EXPECT_EQ(metrics().low_count_refreshes, 2u);
}

// Browsers (Chrome, Safari) are refreshed at 24 elements but not at 25; other applications like
// Notes are refreshed at 9 but not at 10. The Notes refresh sends no key and no launch, only a
// settling wait.
TEST_F(Observe, RefreshThresholds) {
    struct Case {
        const char* app;
        int elements;
        unsigned refreshes;
    };
    const Case cases[] = {{"Google Chrome", 25, 0}, {"Safari", 24, 1}, {"Notes", 10, 0}, {"Notes", 9, 1}};
    for (const auto& c : cases) {
        // Resetting per case makes each case's low-count counter start from zero rather than
        // accumulate.
        test_support::reset_run_state();
        test_support::ScopedDesktop desktop(desktop_of({application(c.app, 700, c.elements)}));
        test_support::TestRun run({.auto_advance = true});
        update_app_state(run.context);
        EXPECT_EQ(metrics().low_count_refreshes, c.refreshes) << c.app << " " << c.elements;
        if (std::string_view(c.app) == "Notes") {
            EXPECT_TRUE(keys(*desktop).empty()) << "no key for other applications";
            EXPECT_FALSE(logged(*desktop, "launch Notes ok"));
            // Worked numbers: Notes with 9 elements needs at least 2000 ms; with 10 the bound is 0
            // ms.
            EXPECT_GE(run.clock.elapsed(), milliseconds(2000 * c.refreshes)) << "the settling pause";
        }
    }
}

// APP_STATE is seeded with an earlier observation of the same application, holding a stale pid and
// one history entry. The new observation must replace the pid, format the elements, keep the
// history and record one screen state.
TEST_F(Observe, PublishesTheElementsAndKeepsTheHistory) {
    test_support::ScopedDesktop desktop(desktop_of({application("Notes", 800, 12)}));
    test_support::TestRun run({.auto_advance = true});
    engine::types::AppState earlier;
    earlier.active_app = "Notes";
    earlier.pid = "1";  // a process that has since restarted
    earlier.action_history.push_back({"CLICK:1", "ClickElement", "done", "", ""});
    {
        std::lock_guard lock(APP_STATE().mutex);
        APP_STATE().value = earlier;
    }
    // A pending detected action is queued here so the test can show that the observation drains
    // the queue.
    window_details_collector::macos::macos_accessibility_engine::append_detected_action("📝 Action: x\n");

    const auto state = update_app_state(run.context);
    EXPECT_EQ(state.pid, "800") << "the process id is read at every observation";
    EXPECT_EQ(state.active_app, "Notes");
    EXPECT_EQ(run.clock.elapsed(), milliseconds(0)) << "no switch, no refresh: no wait";
    ASSERT_EQ(state.elements.size(), 12u);
    EXPECT_EQ(state.elements[0], "T:Button | L:B1");
    ASSERT_EQ(state.action_history.size(), 1u);
    ASSERT_EQ(state.screen_states.size(), 1u);
    EXPECT_EQ(state.screen_states[0].element_count, 12u);
    // Twelve elements yield ten key elements, so the screen state keeps a subset rather than every
    // element.
    EXPECT_EQ(state.screen_states[0].key_elements.size(), 10u);
    // Index 12 reaching the twelfth button "B12" shows the published element cache is numbered
    // from 1.
    EXPECT_EQ(get_element_by_index_public(12)->title, "B12");
    EXPECT_EQ(get_current_app_state()->elements, state.elements);
    EXPECT_EQ(window_details_collector::macos::macos_accessibility_engine::take_detected_actions(), "")
        << "the observation takes the detected actions";
}

// Only a change of the front application between two observations of a run costs the 500 ms wait;
// the first observation has nothing to compare with.
TEST_F(Observe, ASwitchOfTheFrontApplicationWaits) {
    test_support::ScopedDesktop desktop(
        desktop_of({application("Notes", 800, 12), application("Mail", 801, 12)}));
    test_support::TestRun run({.auto_advance = true});
    update_app_state(run.context);
    EXPECT_EQ(run.clock.elapsed(), milliseconds(0)) << "the first observation of a run does not wait";
    // Bringing Mail forward between the observations is what makes the second one count as a
    // switch.
    desktop->bring_to_front("Mail");
    const auto state = update_app_state(run.context);
    EXPECT_EQ(run.clock.elapsed(), milliseconds(500));
    EXPECT_EQ(state.active_app, "Mail");
    EXPECT_EQ(state.pid, "801");
}

// Word without an installed script runner gets no document info and a logged warning. 1Password
// triggers no script. Excel runs exactly one script, whose reply becomes the screen overview.
TEST_F(Observe, OfficeContext) {
    test_support::LogCapture log(core::logger_for("Vestrel::engine::automation_agent_engine"));
    {
        test_support::ScopedDesktop desktop(desktop_of({application("Microsoft Word", 900, 12)}));
        test_support::TestRun run({.auto_advance = true});
        const auto state = update_app_state(run.context);
        EXPECT_FALSE(state.document_info.has_value());
        EXPECT_TRUE(
            log.contains("warning Failed to auto-fetch Word document info: Word command failed: AppleScript "
                         "is not available on this platform"));
    }
    {
        // With the recorder installed, script calls are recorded and answered with its canned
        // reply instead of failing as in the Word block above.
        test_support::ScriptRecorder scripts;
        test_support::ScopedScriptRunner installed(&scripts);
        test_support::ScopedDesktop desktop(desktop_of({application("1Password", 901, 12)}));
        test_support::TestRun run({.auto_advance = true});
        update_app_state(run.context);
        EXPECT_TRUE(scripts.calls.empty()) << "1Password is no word processor";

        // The reply is set before the Excel observation, which is the one that reads it.
        scripts.reply = std::string("Workbook: Budget.xlsx | Active sheet: Data");
        test_support::ScopedDesktop excel(desktop_of({application("Microsoft Excel", 902, 12)}));
        test_support::TestRun excel_run({.auto_advance = true});
        const auto state = update_app_state(excel_run.context);
        EXPECT_EQ(state.screen_overview, "Workbook: Budget.xlsx | Active sheet: Data");
        // The recorder is shared with the 1Password run, so one call in total shows 1Password made
        // none and Excel made one.
        EXPECT_EQ(scripts.calls.size(), 1u);
    }
}

// The element tree is cut to at most 1,000 bytes and an empty tree gives no value. "é" takes two
// bytes in UTF-8, so 999 bytes plus it make 1,001; the whole character is dropped rather than
// split.
TEST(ElementTreeForState, KeepsAtMostAThousandBytes) {
    const std::string exact(1000, 't');
    EXPECT_EQ(element_tree_for_state(exact), exact);
    EXPECT_EQ(element_tree_for_state(std::string(999, 't') + "é"), std::string(999, 't')) << "1,001 bytes";
    EXPECT_EQ(element_tree_for_state(""), std::nullopt);
}

}  // namespace
