/*
 * Builds the command access list for the main window and checks calls against it. Each command id
 * "plugin:<group>|<command>" maps to grants naming window label patterns and whether the page must
 * be local; a call passes when any grant for its id matches, and fails when none does or the id
 * has no entry.
 */
#include "platform/shell/capabilities.hpp"

#include <fnmatch.h>

#include <array>
#include <initializer_list>

#include <fmt/format.h>

namespace platform::shell {
namespace {

struct Group {
    std::string_view name;
    std::initializer_list<std::string_view> commands;
};

// Reading the window, app and paths is open; changing the window only by
// closing, (un)maximizing, minimizing and focusing it. Updater, log,
// positioner, process and resize/move commands are deliberately absent.
const std::array<Group, 12> kMainWindowGroups{{
    {"app", {"bundle_type", "identifier", "name", "version", "shell_version"}},
    {"autostart", {"is_enabled", "enable", "disable"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
      "text"}},
    {"oauth", {"cancel", "start"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"shell", {"open"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"available_monitors", "close", "create", "current_monitor", "cursor_position", "get_all_windows",
      "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
      "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
      "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize", "minimize",
      "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor", "set_focus",
      "theme", "title"}},
}};

// Label patterns are shell globs matched with fnmatch, so "main" matches only that label and "*"
// any; a local-only grant refuses every non-local page before any pattern is tried.
bool matches(const Grant& grant, std::string_view window_label, bool local_page) {
    if (grant.local_only && !local_page) return false;
    const std::string label(window_label);
    for (const std::string& pattern : grant.windows) {
        if (fnmatch(pattern.c_str(), label.c_str(), 0) == 0) return true;
    }
    return false;
}

}  // namespace

CapabilityList CapabilityList::main_window() {
    CapabilityList list;
    // The list is rebuilt on each call; the twelve groups expand to one key per command.
    for (const Group& group : kMainWindowGroups) {
        for (std::string_view command : group.commands) {
            // e.g. group "window" and command "close" give the key "plugin:window|close", granted
            // to the window labelled "main" for local pages only.
            list.grants_[fmt::format("plugin:{}|{}", group.name, command)].push_back(
                Grant{.local_only = true, .windows = {"main"}});
        }
    }
    return list;
}

core::Result<void> CapabilityList::check(std::string_view command_id, std::string_view window_label,
                                         bool local_page) const {
    // Ids outside the plugin namespace are not checked here and pass.
    if (!command_id.starts_with("plugin:")) return {};
    if (auto entry = grants_.find(command_id); entry != grants_.end()) {
        for (const Grant& grant : entry->second) {
            // Any one matching grant allows the call, whatever the others say.
            if (matches(grant, window_label, local_page)) return {};
        }
    }
    // e.g. "plugin:window|set_size" has no entry, so it fails with "Command plugin:window|set_size
    // not allowed by ACL".
    return core::fail(fmt::format("Command {} not allowed by ACL", command_id));
}

}  // namespace platform::shell
