#pragma once
// Which of the shell's own page-facing commands ("plugin:{group}|{command}") a
// page may call. Every grant admits only the application's own pages in windows
// whose label matches one of its patterns. The program's own commands (names
// without the "plugin:" prefix) are not listed here and are never refused by it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace platform::shell {

struct Grant {
    bool local_only = true;               // the caller must be a page the application serves itself
    std::vector<std::string> windows;     // glob patterns of window labels
};

class CapabilityList {
public:
    // The grants of the window "main".
    static CapabilityList main_window();

    // Refusal text: "Command {id} not allowed by ACL".
    core::Result<void> check(std::string_view command_id, std::string_view window_label, bool local_page) const;

    std::size_t size() const { return grants_.size(); }
    bool lists(std::string_view command_id) const { return grants_.contains(std::string(command_id)); }

private:
    std::map<std::string, std::vector<Grant>, std::less<>> grants_;
};

}  // namespace platform::shell
