#include "platform/desktop/process_lookup.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform::desktop {

namespace {

namespace fs = std::filesystem;

// The bytes of a process name the kernel keeps in /proc/<pid>/comm.
constexpr std::size_t kept_name_bytes = 15;

std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The file name of the program the command line starts with (its text up to
// the first NUL, after the last slash).
std::string command_line_program(const fs::path& cmdline) {
    std::string program = first_line(cmdline);
    program = program.substr(0, program.find('\0'));
    return program.substr(program.rfind('/') + 1);
}

bool has_name(const fs::path& process, std::string_view name) {
    std::string kept = first_line(process / "comm");
    if (name.size() <= kept_name_bytes) return kept == name;
    if (kept != name.substr(0, kept_name_bytes)) return false;
    std::error_code ec;
    if (fs::read_symlink(process / "exe", ec).filename().string() == name) return true;
    return command_line_program(process / "cmdline") == name;
}

}  // namespace

std::optional<std::int32_t> find_process_by_name(std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::optional<std::int32_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        auto file_name = entry.path().filename().string();
        std::int32_t pid = 0;
        auto [end, err] = std::from_chars(file_name.data(), file_name.data() + file_name.size(), pid);
        if (err != std::errc() || end != file_name.data() + file_name.size()) continue;
        if ((!found || pid < *found) && has_name(entry.path(), name)) found = pid;
    }
    return found;
}

}  // namespace platform::desktop
