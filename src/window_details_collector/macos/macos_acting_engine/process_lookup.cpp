#include <map>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "platform/desktop/desktop.hpp"
#include "window_details_collector/macos/macos_acting_engine/macos_acting_engine.hpp"

namespace window_details_collector::macos::macos_acting_engine {

std::string get_macos_process_name(std::string_view app_name) {
    static const std::map<std::string, std::string, std::less<>> processes{
        {"code", "Code"},
        {"vscode", "Code"},
        {"vs code", "Code"},
        {"visual studio code", "Code"},
        {"cursor", "Cursor"},
        {"cursor editor", "Cursor"},
        {"chrome", "Google Chrome"},
        {"google chrome", "Google Chrome"},
        {"firefox", "Firefox"},
        {"mozilla firefox", "Firefox"},
        {"edge", "Microsoft Edge"},
        {"microsoft edge", "Microsoft Edge"},
        {"safari", "Safari"},
        {"brave", "Brave Browser"},
        {"brave browser", "Brave Browser"},
        {"arc", "Arc"},
        {"slack", "Slack"},
        {"discord", "Discord"},
        {"zoom", "zoom.us"},
        {"zoom.us", "zoom.us"},
        {"teams", "Microsoft Teams"},
        {"microsoft teams", "Microsoft Teams"},
        {"messages", "Messages"},
        {"imessage", "Messages"},
        {"notes", "Notes"},
        {"apple notes", "Notes"},
        {"notion", "Notion"},
        {"obsidian", "Obsidian"},
        {"finder", "Finder"},
        {"terminal", "Terminal"},
        {"iterm", "iTerm2"},
        {"iterm2", "iTerm2"},
    };
    auto it = processes.find(core::utf8::to_lower(app_name));
    return it == processes.end() ? std::string(app_name) : it->second;
}

core::Result<std::string> get_app_pid(std::string_view app_name) {
    auto log = core::logger_for("Vestrel::window_details_collector::macos::macos_acting_engine");
    std::string process = get_macos_process_name(app_name);
    log->info("Looking for PID of '{}' (mapped from '{}')", process, app_name);
    auto pid = platform::desktop::current().pid_of_process(process);
    if (!pid) return core::fail(fmt::format("Failed to get PID for {} (no running process with that name)", process));
    log->info("Found PID for {} by name: {}", process, *pid);
    return std::to_string(*pid);
}

}  // namespace window_details_collector::macos::macos_acting_engine
