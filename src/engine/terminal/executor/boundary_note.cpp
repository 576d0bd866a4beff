#include "engine/terminal/executor/boundary_note.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "engine/terminal/executor/boundary_limits.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 2> kRefusals = {"Permission denied", "Operation not permitted"};
// Enough to name what was refused without repeating a long list back.
constexpr std::size_t kNamedPaths = 3;

// Quotes as programs put them around a path, in the C locale and in UTF-8 ones.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kQuotes = {
    {{"'", "'"}, {"\"", "\""}, {"`", "'"}, {"\u2018", "\u2019"}}};

std::string_view trim_quotes(std::string_view word) {
    for (auto [open, close] : kQuotes)
        if (word.size() >= open.size() + close.size() && word.starts_with(open) && word.ends_with(close))
            return word.substr(open.size(), word.size() - open.size() - close.size());
    return word;
}

// The words of a refusal line that may be paths: each quoted text, and the
// last word of each ": "-separated field ("cannot create /x/y: Permission denied").
std::vector<std::string> candidate_paths(std::string_view line) {
    std::vector<std::string> found;
    for (auto [open, close] : kQuotes) {
        for (auto start = line.find(open); start != std::string_view::npos;) {
            const auto end = line.find(close, start + open.size());
            if (end == std::string_view::npos) break;
            found.emplace_back(line.substr(start + open.size(), end - start - open.size()));
            start = line.find(open, end + close.size());
        }
    }
    while (!line.empty()) {
        const auto end = line.find(": ");
        auto field = line.substr(0, end);
        if (const auto space = field.rfind(' '); space != std::string_view::npos) field = field.substr(space + 1);
        field = trim_quotes(field);
        if (!field.empty()) found.emplace_back(field);
        line = end == std::string_view::npos ? std::string_view{} : line.substr(end + 2);
    }
    return found;
}

bool beneath_any(const fs::path& path, const std::vector<std::string>& folders) {
    return std::ranges::any_of(folders, [&](const std::string& folder) { return folder_holds(folder, path); });
}

// Whether the file's own modes would have let the user change it: read and
// write an existing file, or create a missing one in its nearest existing folder.
bool modes_allow_change(const fs::path& path) {
    std::error_code error;
    if (fs::symlink_status(path, error).type() != fs::file_type::not_found && !error)
        return ::access(path.c_str(), R_OK | W_OK) == 0;
    for (auto folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (fs::exists(folder, error)) return ::access(folder.c_str(), W_OK | X_OK) == 0;
        if (folder == folder.root_path()) break;
    }
    return false;
}

std::vector<std::string> refused_changes(const BoundaryFacts& facts) {
    std::set<std::string> refused;
    for (std::string_view output : {facts.stderr_text, facts.stdout_text}) {
        while (!output.empty()) {
            const auto end = output.find('\n');
            const auto line = output.substr(0, end);
            output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
            if (std::ranges::none_of(kRefusals, [&](std::string_view r) { return line.find(r) != line.npos; }))
                continue;
            for (const auto& word : candidate_paths(line)) {
                if (word.find('/') == std::string::npos && !fs::exists(facts.start_folder / word)) continue;
                const auto path = physical_path(fs::path(word).is_absolute() ? fs::path(word) : facts.start_folder / word);
                if (!beneath_any(path, facts.writable) && modes_allow_change(path)) refused.insert(path.string());
            }
        }
    }
    return {refused.begin(), refused.end()};
}

std::string named(const std::vector<std::string>& paths) {
    std::string text;
    for (std::size_t i = 0; i < paths.size() && i < kNamedPaths; ++i) text += (i ? ", " : "") + paths[i];
    if (paths.size() > kNamedPaths) text += ", ...";
    return text;
}

}  // namespace

std::optional<std::string> boundary_note(const BoundaryFacts& facts) {
    const auto changes = refused_changes(facts);
    std::vector<std::string> refused;
    if (!changes.empty()) refused.push_back(fmt::format("a change outside the workspace folder ({})", named(changes)));
    if (facts.unix_sockets_refused > 0)
        refused.emplace_back("a UNIX-domain socket (local services such as the session bus, agents and the display "
                             "are out of its reach)");
    if (refused.empty()) return std::nullopt;
    return fmt::format(
        "The command ran inside the workspace boundary, which refused {}. The rest of the line may have run.",
        refused.size() == 1 ? refused[0] : refused[0] + " and " + refused[1]);
}

}  // namespace engine::terminal::executor
