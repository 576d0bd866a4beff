/*
 * Reads the /proc/self/exe link, which names the program file this process runs, failing with the
 * system's message.
 */
#include "core/running_executable.hpp"

#include <fmt/format.h>

namespace core {

core::Result<std::filesystem::path> running_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return core::fail(fmt::format("Cannot find the running program: {}", error.message()));
    return path;
}

}  // namespace core
