/*
 * Manages a desktop-session autostart entry for the running executable: for_this_program derives
 * the entry's path from the configuration folder and the identifier, enable writes the entry,
 * disable deletes it, and is_enabled checks for the file.
 */
#include "platform/shell/autostart.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "core/home_folder.hpp"
#include "core/running_executable.hpp"

namespace platform::shell {
namespace {

// A path as one argument of an entry's Exec line: quoted, with the characters
// the desktop entry format reserves inside quotes escaped.
std::string exec_argument(const std::string& path) {
    // Each reserved character gets two backslashes because the file's string unescaping turns them
    // into one, which the Exec quoting rule then takes as the escape; e.g. /a$b becomes "/a\\$b".
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

Autostart::Autostart(std::filesystem::path entry, std::filesystem::path program, std::string name)
    : entry_(std::move(entry)), program_(std::move(program)), name_(std::move(name)) {}

core::Result<Autostart> Autostart::for_this_program(const std::string& identifier, const std::string& name) {
    std::filesystem::path config;
    // A relative XDG_CONFIG_HOME is ignored; e.g. identifier "app" with HOME=/h gives
    // /h/.config/autostart/app.desktop.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        config = xdg;
    } else if (const auto home = core::home_folder()) {
        config = *home / ".config";
    } else {
        return core::fail("No configuration folder is known for the autostart entry");
    }
    auto program = TRY(core::running_executable());
    return Autostart(config / "autostart" / (identifier + ".desktop"), std::move(program), name);
}

bool Autostart::is_enabled() const {
    std::error_code error;
    // The error_code overload turns an unreadable path into false instead of an exception.
    return std::filesystem::is_regular_file(entry_, error);
}

core::Result<void> Autostart::enable() const {
    std::error_code error;
    std::filesystem::create_directories(entry_.parent_path(), error);
    if (error) return core::fail(fmt::format("{}: {}", entry_.parent_path().string(), error.message()));
    // The entry is written beside its final name and then renamed over it, so the session never
    // reads a half-written file.
    const auto partial = entry_.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << "[Desktop Entry]\nType=Application\nName=" << name_ << "\nExec=" << exec_argument(program_.string())
            << " --minimized\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
        if (!out) return core::fail(fmt::format("{}: the autostart entry could not be written", partial));
    }
    std::filesystem::rename(partial, entry_, error);
    if (error) return core::fail(fmt::format("{}: {}", entry_.string(), error.message()));
    return {};
}

core::Result<void> Autostart::disable() const {
    std::error_code error;
    std::filesystem::remove(entry_, error);
    if (error) return core::fail(fmt::format("{}: {}", entry_.string(), error.message()));
    return {};
}

}  // namespace platform::shell
