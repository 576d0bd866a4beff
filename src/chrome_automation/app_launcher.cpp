#include "chrome_automation/app_launcher.hpp"

#include <map>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "platform/desktop/desktop.hpp"
#include "platform/script/script.hpp"

namespace chrome_automation {

std::string application_name_for(std::string_view name) {
    static const std::map<std::string, std::string, std::less<>> aliases{
        {"activity monitor", "Activity Monitor"},
        {"arc", "Arc"},
        {"brave", "Brave Browser"},
        {"calendar", "Calendar"},
        {"chrome", "Google Chrome"},
        {"code", "Visual Studio Code"},
        {"vscode", "Visual Studio Code"},
        {"vs code", "Visual Studio Code"},
        {"cursor", "Cursor"},
        {"cursor editor", "Cursor"},
        {"discord", "Discord"},
        {"edge", "Microsoft Edge"},
        {"microsoft edge", "Microsoft Edge"},
        {"facetime", "FaceTime"},
        {"finder", "Finder"},
        {"firefox", "Firefox"},
        {"iterm", "iTerm"},
        {"iterm2", "iTerm"},
        {"mail", "Mail"},
        {"messages", "Messages"},
        {"imessage", "Messages"},
        {"music", "Music"},
        {"apple music", "Music"},
        {"notes", "Notes"},
        {"apple notes", "Notes"},
        {"notion", "Notion"},
        {"obsidian", "Obsidian"},
        {"quicktime", "QuickTime Player"},
        {"reminders", "Reminders"},
        {"safari", "Safari"},
        {"slack", "Slack"},
        {"spotify", "Spotify"},
        {"system settings", "System Settings"},
        {"system preferences", "System Settings"},
        {"teams", "Microsoft Teams"},
        {"microsoft teams", "Microsoft Teams"},
        {"terminal", "Terminal"},
        {"vlc", "VLC"},
        {"zoom", "zoom.us"},
    };
    auto it = aliases.find(core::utf8::to_lower(name));
    return it == aliases.end() ? std::string(name) : it->second;
}

AutomationResult launch_app(std::string_view name) {
    auto log = core::logger_for("Vestrel::chrome_automation");
    log->info("Attempting to launch application: {}", name);
    std::string application = application_name_for(name);
    auto launched = platform::desktop::current().launch(application);
    if (!launched) {
        const auto& failure = launched.error();
        if (failure.launcher_unavailable) {
            auto message = fmt::format("Error launching {}: {}", name, failure.text);
            log->error("{}", message);
            return {false, message};
        }
        log->error("Failed to launch {} (tried '{}'): {}", name, application, failure.text);
        return {false, fmt::format("Failed to launch {}: {}", name, failure.text)};
    }
    log->info("Successfully launched {} (as '{}')", name, application);
    return {true, fmt::format("Successfully launched {}", name)};
}

core::Result<std::string> execute_applescript(std::string_view script) {
    return platform::script::current().run(script, {});
}

}  // namespace chrome_automation
