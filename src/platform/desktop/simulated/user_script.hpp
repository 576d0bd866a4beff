#pragma once
// A list of user actions played on the simulated desktop, for tests and
// demonstrations of recording:
//   [{"focus": "title"}, {"type": "abc"}, {"key": "return"},
//    {"key": "s", "with": ["control"]}, {"click": "save"}, {"switch_to": "Editor"}]
// A key is a name ("return", "tab", "escape", "delete", "space", "left",
// "right", "up", "down") or one character; "with" names the modifier keys held
// around it ("command", "control", "option", "shift", "function", and
// "right_command", "right_control", "right_option", "right_shift").

#include <string_view>

#include "core/result.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"

namespace platform::desktop {

// Plays every action in order; the first that cannot be played ends it with an error.
core::Result<void> play_user_script(SimulatedDesktop& desktop, std::string_view script_json);

}  // namespace platform::desktop
