#include <gtest/gtest.h>

#include "installed_desktop.hpp"
#include "monitoring/active_windows/active_windows.hpp"
#include "support/scoped_desktop.hpp"

using test_support::ScopedDesktop;

TEST(ActiveWindow, FrontWindowOrTheEmptyRecord) {
    ScopedDesktop desktop(desktop_test::fixture("dialog.json"));
    auto window = monitoring::active_windows::get_active_window();
    EXPECT_EQ(window.title, "Save changes?");
    EXPECT_EQ(window.app_name, "Notes");
    EXPECT_EQ(window.process_id, 4301u);

    desktop->bring_to_front("nobody");
    auto empty = monitoring::active_windows::get_active_window();
    EXPECT_EQ(empty.title, "");
    EXPECT_EQ(empty.app_name, "");
    EXPECT_EQ(empty.process_id, 0u);
}
