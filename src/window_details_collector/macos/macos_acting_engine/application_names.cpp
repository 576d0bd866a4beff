/*
 * Maps the names users and the model give applications to the application name to launch and to
 * its process name, using one fixed table that both public functions share. A lookup lower-cases
 * the whole input and compares it with each alias. When no alias matches, or the matching row
 * leaves the wanted column empty, the input comes back unchanged and in its own case.
 */
#include "window_details_collector/macos/macos_acting_engine/application_names.hpp"

#include <algorithm>
#include <array>

#include "core/utf8.hpp"

namespace window_details_collector::macos::macos_acting_engine {
namespace {

// One table row. The alias is matched against the lower-cased input, so an alias with any
// upper-case letter could never match.
struct ApplicationName {
    std::string_view alias;        // lower case
    std::string_view application;  // empty: the alias's own name
    std::string_view process;      // empty: the alias's own name
};

// Searched front to back with std::ranges::find, so if an alias were listed twice only its first
// row would ever be used. An empty column means "return the caller's text", so "brave browser"
// launches as whatever case the caller wrote but maps its process to "Brave Browser".
constexpr auto kApplicationNames = std::to_array<ApplicationName>({
    {"activity monitor",    "Activity Monitor",    ""},
    {"apple music",         "Music",               ""},
    {"apple notes",         "Notes",               "Notes"},
    {"arc",                 "Arc",                 "Arc"},
    {"brave",               "Brave Browser",       "Brave Browser"},
    {"brave browser",       "",                    "Brave Browser"},
    {"calendar",            "Calendar",            ""},
    {"chrome",              "Google Chrome",       "Google Chrome"},
    {"code",                "Visual Studio Code",  "Code"},
    {"cursor",              "Cursor",              "Cursor"},
    {"cursor editor",       "Cursor",              "Cursor"},
    {"discord",             "Discord",             "Discord"},
    {"edge",                "Microsoft Edge",      "Microsoft Edge"},
    {"facetime",            "FaceTime",            ""},
    {"finder",              "Finder",              "Finder"},
    {"firefox",             "Firefox",             "Firefox"},
    {"google chrome",       "",                    "Google Chrome"},
    {"imessage",            "Messages",            "Messages"},
    {"iterm",               "iTerm",               "iTerm2"},
    {"iterm2",              "iTerm",               "iTerm2"},
    {"mail",                "Mail",                ""},
    {"messages",            "Messages",            "Messages"},
    {"microsoft edge",      "Microsoft Edge",      "Microsoft Edge"},
    {"microsoft teams",     "Microsoft Teams",     "Microsoft Teams"},
    {"mozilla firefox",     "",                    "Firefox"},
    {"music",               "Music",               ""},
    {"notes",               "Notes",               "Notes"},
    {"notion",              "Notion",              "Notion"},
    {"obsidian",            "Obsidian",            "Obsidian"},
    {"quicktime",           "QuickTime Player",    ""},
    {"reminders",           "Reminders",           ""},
    {"safari",              "Safari",              "Safari"},
    {"slack",               "Slack",               "Slack"},
    {"spotify",             "Spotify",             ""},
    {"system preferences",  "System Settings",     ""},
    {"system settings",     "System Settings",     ""},
    {"teams",               "Microsoft Teams",     "Microsoft Teams"},
    {"terminal",            "Terminal",            "Terminal"},
    {"visual studio code",  "",                    "Code"},
    {"vlc",                 "VLC",                 ""},
    {"vs code",             "Visual Studio Code",  "Code"},
    {"vscode",              "Visual Studio Code",  "Code"},
    {"zoom",                "zoom.us",             "zoom.us"},
    {"zoom.us",             "",                    "zoom.us"},
});

// `column` is a pointer to a member, so one search serves both columns. For example "VS Code" is
// lowered to "vs code" and yields "Visual Studio Code" for the application column and "Code" for
// the process column. "Xcode" matches no alias and is returned as "Xcode". An empty input matches
// nothing and comes back empty.
std::string lookup(std::string_view name, std::string_view ApplicationName::*column) {
    const std::string lowered = core::utf8::to_lower(name);
    const auto row = std::ranges::find(kApplicationNames, lowered, &ApplicationName::alias);
    // The original `name` is returned, not `lowered`, so an unmatched name keeps its case.
    if (row == kApplicationNames.end() || ((*row).*column).empty()) return std::string(name);
    return std::string((*row).*column);
}

}  // namespace

std::string application_name_for(std::string_view name) { return lookup(name, &ApplicationName::application); }

std::string get_macos_process_name(std::string_view app_name) { return lookup(app_name, &ApplicationName::process); }

}  // namespace window_details_collector::macos::macos_acting_engine
