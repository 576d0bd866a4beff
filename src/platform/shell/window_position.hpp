#pragma once
// Named places for a window on its screen: the four corners, the middle of each
// edge and the centre, worked out from the screen's work area (the part that
// panels and docks leave free) and the window's outer size.

#include <string_view>

namespace platform::shell {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

enum class WindowPosition {
    TopLeft,
    TopCenter,
    TopRight,
    LeftCenter,
    Center,
    RightCenter,
    BottomLeft,
    BottomCenter,
    BottomRight,
};

// "top-left", "center", "bottom-right", ...
std::string_view position_name(WindowPosition position);

// Where the window's top-left corner goes. A window larger than the work area
// keeps its top-left corner inside it, so its title bar stays reachable.
ScreenPoint place_window(WindowPosition position, const ScreenRect& work_area, int window_width, int window_height);

}  // namespace platform::shell
