/*
 * Checks monitoring::active_windows::get_active_window over a simulated desktop that ScopedDesktop
 * puts in place. It expects the front window's title, application name and process id, or an
 * all-empty record once nothing is in front. The second test drives both front-window readers
 * through spells with nothing in front. It counts log lines to show that the empty case is logged
 * once per spell.
 */
#include "monitoring/active_windows/active_windows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/log.hpp"
#include "installed_desktop.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_desktop.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/front_window.hpp"

using test_support::ScopedDesktop;

TEST(ActiveWindow, FrontWindowOrTheEmptyRecord) {
    ScopedDesktop desktop(desktop_test::fixture("dialog.json"));
    auto window = monitoring::active_windows::get_active_window();
    EXPECT_EQ(window.title, "Save changes?");
    EXPECT_EQ(window.app_name, "Notes");
    EXPECT_EQ(window.process_id, 4301u);

    // The fixture has no application by that name; with it in front, the reader must return the
    // record with empty texts and process id 0.
    desktop->bring_to_front("nobody");
    auto empty = monitoring::active_windows::get_active_window();
    EXPECT_EQ(empty.title, "");
    EXPECT_EQ(empty.app_name, "");
    EXPECT_EQ(empty.process_id, 0u);
}

// Both readers of the front window are asked again and again (the monitors twice
// a second, a run at every step): an empty desktop is logged when it begins,
// once, and again only after something was in front in between.
TEST(ActiveWindow, NothingInFrontIsLoggedOncePerSpell) {
    namespace ax = window_details_collector::macos::macos_accessibility_engine;
    struct Case {
        const char* logger;
        const char* line;
        std::function<void()> look;
    };
    const Case cases[] = {
        {"Vestrel::monitoring::active_windows", "frontmostApplication is nil, returning default",
         [] { (void)monitoring::active_windows::get_active_window(); }},
        {"Vestrel::window_details_collector::macos::macos_accessibility_engine",
         "frontmostApplication is nil, skipping",
         [] { (void)ax::safe_get_active_window(platform::desktop::current()); }},
    };
    for (const auto& c : cases) {
        ScopedDesktop desktop(desktop_test::fixture("dialog.json"));
        // The capture is made inside the loop, so each case counts only the lines of its own
        // logger during its own run.
        test_support::LogCapture log(core::logger_for(c.logger));
        const auto logged = [&] {
            const auto lines = log.lines();
            return std::ranges::count_if(lines,
                                         [&](const std::string& l) { return l.find(c.line) != l.npos; });
        };
        // The first look has Notes in front and must log nothing, so the count below comes from
        // the empty spell alone.
        c.look();
        desktop->bring_to_front("nobody");
        // Five more looks in the same empty spell must add no line, so the count stays at 1.
        for (int i = 0; i < 5; ++i) c.look();
        EXPECT_EQ(logged(), 1) << c.logger;
        // Putting Notes in front ends the spell; the next empty look logs again, and the look
        // after it, in the same spell, does not.
        desktop->bring_to_front("Notes");
        c.look();
        desktop->bring_to_front("nobody");
        c.look();
        c.look();
        EXPECT_EQ(logged(), 2) << c.logger;
    }
}
