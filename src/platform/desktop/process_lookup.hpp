#pragma once
// Finds a running process by its exact name in /proc (as `pgrep -x` does).

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::desktop {

// The lowest process id whose name equals `name`; none when no process has it.
std::optional<std::int32_t> find_process_by_name(std::string_view name);

}  // namespace platform::desktop
