#pragma once
// The names of meaningful key presses: Control+S is "Ctrl+S (Save)", Return
// "Enter", F5 "F5". Plain typing (letters, digits, space, backspace without a
// modifier, or with Shift, Option or both) has no name.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace window_details_collector::macos::keyboard_monitor {

// Whether the key is one of the tracked modifier keys: left Option, left and
// right Control, Command and Shift, and Fn (right Option is an ordinary key).
bool is_modifier_key(std::uint16_t key_code);

// The name of pressing `key_code` while the modifier keys `held` are down.
std::optional<std::string> shortcut_name(std::uint16_t key_code, const std::set<std::uint16_t>& held);

}  // namespace window_details_collector::macos::keyboard_monitor
