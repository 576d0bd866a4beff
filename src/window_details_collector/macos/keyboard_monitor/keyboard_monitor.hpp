#pragma once
// The keyboard monitor: one global key hook that names the meaningful key
// presses (shortcuts, Return, Tab, arrows, function keys) and hands each on as an
// action line, stored as an activity row while a recording runs:
//   ⌨️ Keyboard Shortcut: Ctrl+S (Save) (Window: Report, App: Editor)
// Typed text never reaches a line or the log. A key held down until it repeats
// is one press; the same shortcut pressed again after a release is recorded again.
//
// Repeats are told apart by the keys held down, not by the last name handed on,
// so nothing from before a recording keeps its first shortcut out.
//
// Locks are taken one at a time: PRESSED_MODIFIERS and HELD_KEYS in the
// callback, then the recorder's values while recording.
// tests/support/accessibility_state_reset.cpp restores every global here.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "core/guarded.hpp"
#include "core/result.hpp"
#include "platform/desktop/keys.hpp"

namespace window_details_collector::macos::keyboard_monitor {

core::Guarded<bool>& KEYBOARD_MONITORING_ENABLED();
// The modifier keys down now, by key code (left and right apart).
core::Guarded<std::set<std::uint16_t>>& PRESSED_MODIFIERS();
// The other keys down now: a second press without a release is the key repeating.
core::Guarded<std::set<std::uint16_t>>& HELD_KEYS();

// Registers the hook on the desktop, once per process; a hook that cannot be
// registered is logged and not retried. Always succeeds.
core::Result<void> start_keyboard_monitoring();
bool is_keyboard_monitoring_enabled();

// One key press or release as the hook sees it.
void keyboard_event_callback(const platform::desktop::KeyHookEvent& event);

// The name of pressing `key_code` with the modifier keys held now.
std::optional<std::string> detect_keyboard_shortcut(std::uint16_t key_code);

// Hands the shortcut on: its line joins the detected actions and, while
// recording, it is stored with the front window (read within 100 ms, else
// "Unknown").
void record_keyboard_action(const std::string& shortcut);

}  // namespace window_details_collector::macos::keyboard_monitor
