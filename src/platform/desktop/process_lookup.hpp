#pragma once
// Finds a running process by its exact name in /proc (as `pgrep -x` does, and
// also for names longer than the kernel keeps).

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::desktop {

// The lowest process id whose name equals `name`; none when no process has it.
// The kernel keeps a process name cut to 15 bytes, so a longer name is matched
// by its cut form and confirmed by the executable's file name or the program
// name of the command line.
std::optional<std::int32_t> find_process_by_name(std::string_view name);

}  // namespace platform::desktop
