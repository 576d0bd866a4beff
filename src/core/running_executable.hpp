#pragma once
// The program file this process was started from, links resolved: what an
// installed update replaces and what an autostart entry starts.

#include <filesystem>

#include "core/result.hpp"

namespace core {

core::Result<std::filesystem::path> running_executable();

}  // namespace core
