#include "platform/shell/window_position.hpp"

#include <algorithm>

namespace platform::shell {
namespace {

enum class Along { Start, Middle, End };

struct Placement {
    std::string_view name;
    Along horizontal;
    Along vertical;
};

Placement placement(WindowPosition position) {
    switch (position) {
        case WindowPosition::TopLeft: return {"top-left", Along::Start, Along::Start};
        case WindowPosition::TopCenter: return {"top-center", Along::Middle, Along::Start};
        case WindowPosition::TopRight: return {"top-right", Along::End, Along::Start};
        case WindowPosition::LeftCenter: return {"left-center", Along::Start, Along::Middle};
        case WindowPosition::Center: return {"center", Along::Middle, Along::Middle};
        case WindowPosition::RightCenter: return {"right-center", Along::End, Along::Middle};
        case WindowPosition::BottomLeft: return {"bottom-left", Along::Start, Along::End};
        case WindowPosition::BottomCenter: return {"bottom-center", Along::Middle, Along::End};
        case WindowPosition::BottomRight: return {"bottom-right", Along::End, Along::End};
    }
    return {"center", Along::Middle, Along::Middle};
}

// The window's start on one axis of the work area.
int place_along(Along along, int area_start, int area_length, int window_length) {
    const int free_space = std::max(area_length - window_length, 0);
    switch (along) {
        case Along::Start: return area_start;
        case Along::Middle: return area_start + free_space / 2;
        case Along::End: return area_start + free_space;
    }
    return area_start;
}

}  // namespace

std::string_view position_name(WindowPosition position) { return placement(position).name; }

ScreenPoint place_window(WindowPosition position, const ScreenRect& work_area, int window_width, int window_height) {
    const Placement p = placement(position);
    return {place_along(p.horizontal, work_area.x, work_area.width, window_width),
            place_along(p.vertical, work_area.y, work_area.height, window_height)};
}

}  // namespace platform::shell
