#include "platform/desktop/process_lookup.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform::desktop {

std::optional<std::int32_t> find_process_by_name(std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::optional<std::int32_t> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        auto file_name = entry.path().filename().string();
        std::int32_t pid = 0;
        auto [end, err] = std::from_chars(file_name.data(), file_name.data() + file_name.size(), pid);
        if (err != std::errc() || end != file_name.data() + file_name.size()) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string process_name;
        if (!std::getline(comm, process_name)) continue;
        if (process_name == name && (!found || pid < *found)) found = pid;
    }
    return found;
}

}  // namespace platform::desktop
