#include "platform/shell/window_position.hpp"

#include <gtest/gtest.h>

#include "platform/shell/headless/headless_shell.hpp"
#include "platform/shell/window_positioner.hpp"

namespace platform::shell {
namespace {

// A 1920x1080 screen with a 40-pixel panel along the top and one of 60 along the left.
constexpr ScreenRect kWorkArea{.x = 60, .y = 40, .width = 1860, .height = 1040};

TEST(WindowPosition, NamedPlacesOnTheWorkArea) {
    struct Case {
        WindowPosition position;
        std::string_view name;
        int width;
        int height;
        ScreenPoint expected;
    };
    const Case cases[] = {
        {WindowPosition::TopLeft, "top-left", 800, 600, {60, 40}},
        {WindowPosition::TopCenter, "top-center", 800, 600, {590, 40}},
        {WindowPosition::TopRight, "top-right", 800, 600, {1120, 40}},
        {WindowPosition::LeftCenter, "left-center", 800, 600, {60, 260}},
        {WindowPosition::Center, "center", 800, 600, {590, 260}},
        {WindowPosition::RightCenter, "right-center", 800, 600, {1120, 260}},
        {WindowPosition::BottomLeft, "bottom-left", 800, 600, {60, 480}},
        {WindowPosition::BottomCenter, "bottom-center", 800, 600, {590, 480}},
        {WindowPosition::BottomRight, "bottom-right", 800, 600, {1120, 480}},
        // An odd free space rounds toward the top-left.
        {WindowPosition::Center, "center", 801, 601, {589, 259}},
        // A window as large as the work area fills it from any place.
        {WindowPosition::BottomRight, "bottom-right", 1860, 1040, {60, 40}},
        // A larger window keeps its top-left corner, and so its title bar, on the work area.
        {WindowPosition::BottomRight, "bottom-right", 2500, 1400, {60, 40}},
        {WindowPosition::Center, "center", 2500, 600, {60, 260}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(position_name(c.position), c.name);
        const ScreenPoint placed = place_window(c.position, kWorkArea, c.width, c.height);
        EXPECT_EQ(placed, c.expected) << c.name << " " << c.width << "x" << c.height << ": got " << placed.x
                                      << "," << placed.y;
    }
}

TEST(WindowPositioner, MovesTheMainWindowOfTheShell) {
    HeadlessShell shell({}, {WindowConfig{.label = "main", .width = 1000, .height = 700}});
    auto& main = dynamic_cast<RecordedWindow&>(*shell.window("main"));
    WindowState state = main.state();
    state.work_area = kWorkArea;
    main.set_state(state);

    ASSERT_TRUE(WindowPositioner{}.move_main_window(shell, WindowPosition::TopRight));
    EXPECT_EQ(main.calls(), std::vector<std::string>{"move_to(top-right)"});
    EXPECT_EQ(main.state().frame, (ScreenRect{.x = 920, .y = 40, .width = 1000, .height = 700}));

    HeadlessShell without_main({}, {WindowConfig{.label = "other"}});
    const auto moved = WindowPositioner{}.move_main_window(without_main, WindowPosition::Center);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), "Window main not found");
}

}  // namespace
}  // namespace platform::shell
