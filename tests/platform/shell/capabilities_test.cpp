/*
 * Checks the main window's capability list. check takes a command, a window label and whether the
 * page is the program's own local page, and gives a value when the command is allowed or an error
 * naming the command. Granted plugin commands pass only from the window labelled exactly main on a
 * local page, some plugin commands are refused even there, and the program's own commands such as
 * get_latest_settings pass even from another window on a remote page. A second test pins the
 * number of listed commands.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/shell/capabilities.hpp"

namespace platform::shell {
namespace {

struct Call {
    std::string command;
    std::string window;
    bool local_page;
    bool allowed;
};

TEST(CapabilityList, GrantsTheMainWindowsOwnPagesOnly) {
    const CapabilityList list = CapabilityList::main_window();
    const Call cases[] = {
        // Granted commands, from the main window's own page.
        {"plugin:window|title", "main", true, true},
        {"plugin:window|minimize", "main", true, true},
        {"plugin:window|internal_toggle_maximize", "main", true, true},
        {"plugin:event|listen", "main", true, true},
        {"plugin:shell|open", "main", true, true},
        {"plugin:oauth|start", "main", true, true},
        {"plugin:app|version", "main", true, true},
        {"plugin:autostart|enable", "main", true, true},
        {"plugin:autostart|is_enabled", "main", true, true},
        // A window the page created itself, a remote page, a label that only looks alike.
        {"plugin:window|title", "settings", true, false},
        {"plugin:window|title", "main2", true, false},
        {"plugin:window|title", "Main", true, false},
        {"plugin:window|title", "main", false, false},
        // Never granted: updater, log, positioner, processes, resizing, moving.
        {"plugin:updater|check", "main", true, false},
        {"plugin:log|log", "main", true, false},
        {"plugin:positioner|move_window", "main", true, false},
        {"plugin:shell|execute", "main", true, false},
        {"plugin:shell|spawn", "main", true, false},
        {"plugin:window|set_size", "main", true, false},
        {"plugin:window|set_position", "main", true, false},
        {"plugin:window|set_title", "main", true, false},
        {"plugin:webview|set_webview_size", "main", true, false},
        // The program's own commands are not the list's business.
        {"get_latest_settings", "main", true, true},
        {"get_latest_settings", "settings", false, true},
    };
    for (const Call& c : cases) {
        auto decision = list.check(c.command, c.window, c.local_page);
        EXPECT_EQ(decision.has_value(), c.allowed) << c.command << " from " << c.window << (c.local_page ? "" : " (remote)");
        // Only refusals have their message checked, and it must name the command.
        if (!c.allowed && !decision) { EXPECT_EQ(decision.error(), "Command " + c.command + " not allowed by ACL"); }
    }
}

TEST(CapabilityList, ListsNinetySevenCommands) {
    // Pins the list's size, so adding or removing a granted command means changing this number
    // too.
    EXPECT_EQ(CapabilityList::main_window().size(), 97u);
}

}  // namespace
}  // namespace platform::shell
