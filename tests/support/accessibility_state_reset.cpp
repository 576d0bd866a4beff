/*
 * Returns the macOS accessibility engine's and keyboard monitor's process-wide values to their
 * start state, with one `reset` call per global accessor: engine state first, keyboard state
 * after. A test's SetUp then begins from the same state whatever earlier tests left.
 */
#include "support/accessibility_state_reset.hpp"

#include "support/guarded_reset.hpp"
#include "window_details_collector/macos/keyboard_monitor/keyboard_monitor.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/activity_rows.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/observation.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/recorder.hpp"

namespace test_support {

void reset_accessibility_state() {
    namespace ax = window_details_collector::macos::macos_accessibility_engine;
    reset(ax::OBSERVED_PROCESSES());
    reset(ax::DETECTED_ACTIONS());
    reset(ax::PENDING_ACTION());
    reset(ax::LAST_ACTION());
    reset(ax::IS_RECORDING_ENABLED());
    reset(ax::CURRENT_AUTOMATION_ID());
    reset(ax::APP_HANDLE());
    namespace keys = window_details_collector::macos::keyboard_monitor;
    // The keyboard monitor's enabled flag, pressed modifiers and held keys are reset as well as
    // the engine's values.
    reset(keys::KEYBOARD_MONITORING_ENABLED());
    reset(keys::PRESSED_MODIFIERS());
    reset(keys::HELD_KEYS());
}

}  // namespace test_support
