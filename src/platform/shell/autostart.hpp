#pragma once
// Starting with the desktop session: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop (else ~/.config/autostart/...),
// that starts this program hidden ("--minimized").

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace platform::shell {

class Autostart {
public:
    // `entry` is the .desktop file; `program` the executable it starts.
    Autostart(std::filesystem::path entry, std::filesystem::path program, std::string name);

    // The entry of `identifier` for the running program; fails when no
    // configuration folder is known.
    static core::Result<Autostart> for_this_program(const std::string& identifier, const std::string& name);

    bool is_enabled() const;
    core::Result<void> enable() const;
    // Removing an entry that is not there succeeds.
    core::Result<void> disable() const;

private:
    std::filesystem::path entry_;
    std::filesystem::path program_;
    std::string name_;
};

}  // namespace platform::shell
