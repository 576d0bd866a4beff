#pragma once
// The window module's file (platform/shell/window_module.hpp), embedded in the
// program at build time so that the program stays one file, which is what an
// update replaces. Built only into the program, as main.cpp is.

#include <cstddef>
#include <span>

namespace startup {

std::span<const std::byte> embedded_window_module();

}  // namespace startup
