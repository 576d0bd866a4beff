// Shortcut names, and the keyboard monitor on the simulated desktop's key hook:
// what becomes an action line and what is stored while a recording runs.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "configuration/database.hpp"
#include "engine/activity_recording/activity_recording.hpp"
#include "installed_desktop.hpp"
#include "platform/desktop/modifier_keys.hpp"
#include "support/accessibility_state_reset.hpp"
#include "support/scoped_desktop.hpp"
#include "support/temp_dir.hpp"
#include "window_details_collector/macos/keyboard_monitor/keyboard_monitor.hpp"
#include "window_details_collector/macos/keyboard_monitor/shortcut_names.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/observation.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/recorder.hpp"

namespace {

namespace keys = window_details_collector::macos::keyboard_monitor;
namespace ax = window_details_collector::macos::macos_accessibility_engine;
namespace code = platform::desktop::key_code;

TEST(ShortcutNames, ByKeyAndHeldModifiers) {
    struct Case {
        std::set<std::uint16_t> held;
        std::uint16_t key;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {{code::command}, code::s, "Cmd+S (Save)"},
        {{code::right_command, code::shift}, code::z, "Cmd+Shift+Z (Undo)"},
        {{code::control, code::option, code::command}, code::tab, "Cmd+Ctrl+Alt+Tab"},
        {{code::right_control}, code::s, "Ctrl+S (Save)"},
        {{code::function}, 96, "Fn+F5"},
        {{code::command}, code::return_key, "Enter"},
        {{code::command}, code::escape, "Escape"},
        {{code::control}, 18, "Ctrl+1"},
        {{code::control}, code::delete_key, "Ctrl+Backspace"},
        {{}, code::tab, "Tab"},
        {{}, code::down_arrow, "Down Arrow"},
        {{}, 121, "Page Down"},
        {{}, 111, "F12"},
        {{}, code::return_key, "Enter"},
        // Plain typing has no name.
        {{}, code::a, std::nullopt},
        {{}, 18, std::nullopt},
        {{}, code::space, std::nullopt},
        {{}, code::delete_key, std::nullopt},
        // Shift or Option with a letter or digit is typing: a capital, a sign,
        // an accented letter.
        {{code::shift}, code::a, std::nullopt},
        {{code::right_shift}, 18, std::nullopt},
        {{code::option}, code::s, std::nullopt},
        {{code::option}, 18, std::nullopt},
        {{code::option, code::shift}, code::c, std::nullopt},
        {{code::shift}, code::tab, "Shift+Tab"},
        {{code::option}, code::tab, "Alt+Tab"},
        {{code::shift, code::control}, code::a, "Ctrl+Shift+A (Select All)"},
        {{code::option, code::command}, code::s, "Cmd+Alt+S (Save)"},
        // Punctuation and keys beyond F12 have no name.
        {{code::command}, 43, std::nullopt},
        {{code::command}, 105, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(keys::shortcut_name(c.key, c.held), c.name) << c.key;
    EXPECT_FALSE(keys::is_modifier_key(code::right_option));
    EXPECT_TRUE(keys::is_modifier_key(code::option));
}

const char* const kEditor = R"({"front": "Editor", "applications": [
  {"name": "Editor", "pid": 4401, "windows": [{"role": "AXWindow", "title": "Report", "children": [
     {"id": "body", "role": "AXTextArea", "description": "Body"},
     {"id": "pin", "role": "AXTextField", "subrole": "AXSecureTextField", "description": "PIN"},
     {"id": "save", "role": "AXButton", "title": "Save"}]}]}]})";

class KeyboardMonitor : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::reset_accessibility_state();
        engine::activity_recording::store_recorded_rows_in(state);
    }
    void TearDown() override { test_support::reset_accessibility_state(); }

    void press(std::initializer_list<std::uint16_t> chord) {
        for (auto key : chord) desktop->user_key(key, true);
        for (auto it = std::rbegin(chord); it != std::rend(chord); ++it) desktop->user_key(*it, false);
    }
    static std::shared_ptr<configuration::state::AppState> open_state(const std::filesystem::path& dir) {
        auto state = std::make_shared<configuration::state::AppState>();
        state->set_connection(configuration::database::initialize_database(dir).value());
        return state;
    }
    std::vector<std::vector<std::string>> rows() {
        return state
            ->db([](SQLite::Database& db) {
                SQLite::Statement q(db,
                                    "SELECT detected_actions, window_title, element_tree_dump, "
                                    "IFNULL(automation_id, 'none') FROM activity_logs ORDER BY timestamp, rowid");
                std::vector<std::vector<std::string>> out;
                while (q.executeStep())
                    out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                                   q.getColumn(2).getString(), q.getColumn(3).getString()});
                return out;
            })
            .value();
    }
    void record_for(std::int64_t automation) {
        {
            std::lock_guard lock(ax::CURRENT_AUTOMATION_ID().mutex);
            ax::CURRENT_AUTOMATION_ID().value = automation;
        }
        ax::set_recording_enabled(true);
    }

    test_support::TempDir dir;
    std::shared_ptr<configuration::state::AppState> state = open_state(dir.path());
    test_support::ScopedDesktop desktop{desktop_test::from_json(kEditor)};
};

TEST_F(KeyboardMonitor, ShortcutsBecomeLinesAndOnlyAKeyThatRepeatsIsOnePress) {
    ASSERT_TRUE(keys::start_keyboard_monitoring());
    ASSERT_TRUE(keys::start_keyboard_monitoring());  // one hook: each press reaches it once
    press({code::control, code::s});
    press({code::control, code::s});
    desktop->user_key(code::command, true);
    desktop->user_key(code::c, true);
    desktop->user_key(code::c, true);  // held until it repeats
    desktop->user_key(code::c, false);
    desktop->user_key(code::command, false);
    desktop->user_type("Hi 1");  // the capital goes with Shift: typing, not Shift+H
    press({code::right_option, code::s});
    press({code::option, code::s});  // Option with a letter types a character: no shortcut
    press({code::option, code::shift, code::c});
    press({code::return_key});
    EXPECT_EQ(ax::take_detected_actions(),
              "⌨️ Keyboard Shortcut: Ctrl+S (Save) (Window: Report, App: Editor)\n"
              "⌨️ Keyboard Shortcut: Ctrl+S (Save) (Window: Report, App: Editor)\n"
              "⌨️ Keyboard Shortcut: Cmd+C (Copy) (Window: Report, App: Editor)\n"
              "⌨️ Keyboard Shortcut: Enter (Window: Report, App: Editor)\n");
    EXPECT_TRUE(rows().empty()) << "nothing is stored while no recording runs";
}

TEST_F(KeyboardMonitor, ARecordingStoresShortcutRowsWithItsAutomation) {
    ASSERT_TRUE(keys::start_keyboard_monitoring());
    press({code::control, code::v});  // before the recording: not stored, and no reason to skip the next
    record_for(7);
    press({code::control, code::v});
    press({code::control, code::v});
    EXPECT_EQ(rows(), (std::vector<std::vector<std::string>>{
                          {"⌨️ Keyboard Shortcut: Ctrl+V (Paste) (Window: Report, App: Editor)", "Report", "Same", "7"},
                          {"⌨️ Keyboard Shortcut: Ctrl+V (Paste) (Window: Report, App: Editor)", "Report", "Same", "7"},
                      }));
}

TEST_F(KeyboardMonitor, WithNothingInFrontTheWindowIsUnknown) {
    ASSERT_TRUE(keys::start_keyboard_monitoring());
    desktop->bring_to_front("Nothing");
    press({code::tab});
    EXPECT_EQ(ax::take_detected_actions(), "⌨️ Keyboard Shortcut: Tab (Window: Unknown, App: Unknown)\n");
}

TEST_F(KeyboardMonitor, RecordedFieldsAreStoredWhenFocusMovesOrTheRecordingStops) {
    ax::observe_by_pid("4401");
    record_for(3);
    ASSERT_TRUE(desktop->user_focus("pin"));
    desktop->user_type("4711");
    ASSERT_TRUE(desktop->user_focus("body"));
    desktop->user_type("abc");
    ax::set_recording_enabled(false);  // the field typed into last is kept
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[1][0],
              "📝 Action: AXValueChanged on \"AXTextField\"  Description: \"\"PIN\"\" Subrole: "
              "\"\"AXSecureTextField\"\" (Window: Report, App: Editor)\n")
        << "a secure field's row holds no value";
    EXPECT_EQ(stored[3][0],
              "📝 Action: AXValueChanged on \"AXTextArea\" Value: \"abc\" Description: \"\"Body\"\" (Window: Report, "
              "App: Editor)\n");
    for (const auto& row : stored) {
        EXPECT_EQ(row[0].find("4711"), std::string::npos);
        EXPECT_EQ(row[3], "3");
    }
}

}  // namespace
