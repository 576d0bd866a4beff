#pragma once
// The script layer: runs an application script with arguments and returns its
// output. Values always travel as arguments (`on run argv`), never inside the
// script text. On Linux there is no application scripting: the backend refuses.

#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace platform::script {

class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;
    // The script's output, trimmed; the error is the script's error text.
    virtual core::Result<std::string> run(std::string_view script, std::span<const std::string> arguments) = 0;
};

inline constexpr const char* not_available = "AppleScript is not available on this platform";

// The process-wide runner (the refusing backend unless one is installed).
ScriptRunner& current();
// Installs `runner`; nullptr restores the default. The caller keeps it alive.
void set_current(ScriptRunner* runner);
// What set_current installed; nullptr while the default serves.
ScriptRunner* installed();

}  // namespace platform::script
