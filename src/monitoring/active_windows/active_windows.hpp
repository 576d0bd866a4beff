#pragma once
// Which application and window are in front.

#include "platform/desktop/desktop.hpp"

namespace monitoring::active_windows {

// The front window; the empty record (empty texts, zeros) when nothing is in
// front or the window cannot be read. Never fails.
platform::desktop::FrontWindow get_active_window();

}  // namespace monitoring::active_windows
