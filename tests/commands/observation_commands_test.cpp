// The recorder's diagnostics and the accessibility trust on the simulated
// desktop, with the user's actions scripted while a diagnostic waits.

#include <gtest/gtest.h>

#include <future>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "platform/desktop/keys.hpp"
#include "support/accessibility_state_reset.hpp"
#include "support/log_capture.hpp"
#include "support/manual_clock.hpp"
#include "support/scoped_desktop.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "test_app.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/element_dump.hpp"

namespace {

namespace ax = window_details_collector::macos::macos_accessibility_engine;
using namespace std::chrono_literals;

std::string accented(std::size_t chars) {
    std::string text;
    for (std::size_t i = 0; i < chars; ++i) text += "é";
    return text;
}

std::string editor_fixture(bool trusted) {
    const nlohmann::json fixture = {
        {"front", "Editor"},
        {"trusted", trusted},
        {"applications",
         {{{"name", "Editor"},
           {"pid", 4501},
           {"windows",
            {{{"role", "AXWindow"},
              {"title", "Note"},
              {"children",
               {{{"id", "title"}, {"role", "AXTextField"}, {"description", "Title"}, {"value", ""}},
                {{"id", "body"}, {"role", "AXStaticText"}, {"value", accented(500)}},
                {{"id", "save"}, {"role", "AXButton"}, {"title", "Save"}}}}}}}}}}};
    return fixture.dump();
}

class ObservationCommands : public ::testing::Test {
protected:
    void SetUp() override { test_support::reset_accessibility_state(); }
    void TearDown() override { test_support::reset_accessibility_state(); }

    // Starts `command`, lets the user act while it waits, then lets its wait end.
    commands_test::Answer while_watching(const std::string& command, const std::string& payload,
                                         const std::function<void()>& user) {
        auto answer = std::async(std::launch::async, [&] { return app.call(command, payload); });
        EXPECT_TRUE(clock->wait_for_sleepers(1));
        user();
        clock->advance(5s);
        return answer.get();
    }

    test_support::ScopedManualClock clock;
    test_support::TempDir dir;
    commands_test::TestApp app{dir / "data"};
    test_support::ScopedDesktop desktop{
        platform::desktop::SimulatedDesktop::from_json_text(editor_fixture(true)).value()};
};

TEST_F(ObservationCommands, TheCaptureReportShowsActionsAndCharacterSamples) {
    const auto report = while_watching("test_user_action_capture", R"({"targetAppName": "Edit"})", [&] {
        ASSERT_TRUE(desktop->user_focus("title"));
        desktop->user_type("Hi");
        ASSERT_TRUE(desktop->user_click("save"));
    });
    ASSERT_TRUE(report.ok) << report.text;
    const auto text = nlohmann::json::parse(report.text).get<std::string>();
    EXPECT_EQ(text, test_support::read_file(test_support::suite_dir("commands") / "fixtures" /
                                            "action_capture_report.txt"));
    const auto before = text.substr(text.find("BEFORE (sample):\n") + 17);
    EXPECT_EQ(core::utf8::char_count(before.substr(0, before.find("\n\nAFTER"))), 300u);
}

TEST_F(ObservationCommands, NothingDoneIsReportedAsSuch) {
    const auto report = while_watching("test_user_actions", R"({"appName": ""})", [] {});
    ASSERT_TRUE(report.ok) << report.text;
    const auto text = nlohmann::json::parse(report.text).get<std::string>();
    EXPECT_TRUE(text.starts_with("App: Editor\nWindow: Note\n\nDetected Actions:\nNo actions detected\n\n"
                                 "Screen Content (first 200 chars):\n"))
        << text;
    EXPECT_EQ(core::utf8::char_count(text.substr(text.rfind(":\n") + 2)), 200u);
}

TEST_F(ObservationCommands, TheFrontApplicationMustMatchInCase) {
    for (const char* command : {"test_user_action_capture", "test_user_actions"}) {
        const std::string key = command == std::string("test_user_actions") ? "appName" : "targetAppName";
        const auto answer = app.call(command, nlohmann::json{{key, "editor"}}.dump());
        EXPECT_FALSE(answer.ok) << command;
        EXPECT_EQ(answer.text, "Active window is Editor not editor. Please switch to the target application.");
    }
}

TEST_F(ObservationCommands, ObservingReturnsAtOnceAndCollectsTheUsersActions) {
    const auto answer = app.call("observe_app_for_actions", R"({"pid": "4501"})");
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(answer.text,
              R"("Started observing application. Actions will be collected in the next monitoring cycle.")");
    ASSERT_TRUE(desktop->user_click("save"));
    EXPECT_NE(ax::get_element_tree_by_pid("4501").detected_actions.find("Save"), std::string::npos);
}

TEST_F(ObservationCommands, TheKeyboardTestNeedsTheMonitorAndOneHookServesTwoStarts) {
    const auto before_start = app.call("test_keyboard_monitoring");
    EXPECT_FALSE(before_start.ok);
    EXPECT_EQ(before_start.text, "❌ Keyboard monitoring is not enabled. Please start the app first.");

    for (int i = 0; i < 2; ++i) {
        const auto started = app.call("start_keyboard_monitoring");
        EXPECT_EQ(started.text, R"("Keyboard monitoring started successfully")");
    }
    ax::get_element_tree_by_pid("4501");  // empties what came before
    desktop->user_key(platform::desktop::key_code::escape, true);
    desktop->user_key(platform::desktop::key_code::escape, false);
    const auto actions = ax::get_element_tree_by_pid("4501").detected_actions;
    EXPECT_EQ(actions.find("Escape"), actions.rfind("Escape")) << "one hook saw the key once: " << actions;
    EXPECT_NE(actions.find("Escape"), std::string::npos) << actions;

    test_support::ScopedManualClock pauses{{.auto_advance = true}};
    const auto tested = app.call("test_keyboard_monitoring");
    ASSERT_TRUE(tested.ok) << tested.text;
    EXPECT_TRUE(tested.text.starts_with(R"("✅ Smart keyboard monitoring test completed.)")) << tested.text;
    const auto recorded = ax::get_element_tree_by_pid("4501").detected_actions;
    for (const char* shortcut : {"Cmd+C (Copy)", "Cmd+V (Paste)", "Escape", "F5"})
        EXPECT_NE(recorded.find(shortcut), std::string::npos) << shortcut << " in " << recorded;
}

TEST(AccessibilityTrust, TheDesktopsAnswerBothWays) {
    for (const bool trusted : {true, false}) {
        test_support::ScopedDesktop desktop{
            platform::desktop::SimulatedDesktop::from_json_text(editor_fixture(trusted)).value()};
        commands_test::TestApp app;
        test_support::LogCapture log(
            core::logger_for("Vestrel::window_details_collector::macos::macos_accessibility_engine"));
        EXPECT_EQ(app.call("check_accessibility_permissions").text, trusted ? "true" : "false");
        EXPECT_EQ(desktop->log(), std::vector<std::string>{}) << "checking asks nobody";
        EXPECT_EQ(app.call("prompt_for_accessibility_permissions").text, "null");
        EXPECT_EQ(desktop->log(), std::vector<std::string>{"trust prompt"});
        EXPECT_EQ(log.lines(), std::vector<std::string>{trusted ? "info Accessibility permissions granted.\n"
                                                                : "info User did not grant accessibility "
                                                                  "permissions.\n"});
    }
}

}  // namespace
