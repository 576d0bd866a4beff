#include "engine/terminal/executor/boundary_note.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <utility>

#include "engine/terminal/executor/boundary_limits.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;

// In lower case: programs print them in either.
constexpr std::array<std::string_view, 2> kRefusals = {"permission denied", "operation not permitted"};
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
// last word of the field the refusal ends ("sh: 1: cannot create /x/y:
// Permission denied"). Fields before it name the program and where it was
// ("/usr/bin/bash: line 1:"), not what was refused.
std::vector<std::string> candidate_paths(std::string_view line, std::size_t refusal_at) {
    std::vector<std::string> found;
    for (auto [open, close] : kQuotes) {
        for (auto start = line.find(open); start != std::string_view::npos;) {
            const auto end = line.find(close, start + open.size());
            if (end == std::string_view::npos) break;
            found.emplace_back(line.substr(start + open.size(), end - start - open.size()));
            start = line.find(open, end + close.size());
        }
    }
    const auto before = line.substr(0, refusal_at);
    if (!before.ends_with(": ")) return found;
    auto field = before.substr(0, before.size() - 2);
    if (const auto start = field.rfind(": "); start != std::string_view::npos) field = field.substr(start + 2);
    if (const auto space = field.rfind(' '); space != std::string_view::npos) field = field.substr(space + 1);
    field = trim_quotes(field);
    if (!field.empty()) found.emplace_back(field);
    return found;
}

// Where a refusal text starts in the line, in any letter case ("permission denied" too).
std::optional<std::size_t> refusal_in(std::string_view line) {
    const auto same_letter = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
    for (auto refusal : kRefusals)
        if (const auto hit = std::ranges::search(line, refusal, same_letter); !hit.empty())
            return static_cast<std::size_t>(hit.begin() - line.begin());
    return std::nullopt;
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

struct Refusals {
    std::set<std::string> changes;  // as the command named them
    bool without_path = false;      // a refusal line that names no path
};

// What the output's refusal lines name. A path is checked where it really
// lies (through its links) and reported as the command spelled it.
Refusals read_refusals(const BoundaryFacts& facts) {
    Refusals found;
    for (std::string_view output : {facts.stderr_text, facts.stdout_text}) {
        while (!output.empty()) {
            const auto end = output.find('\n');
            const auto line = output.substr(0, end);
            output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
            const auto refusal_at = refusal_in(line);
            if (!refusal_at) continue;
            bool named_path = false;
            for (const auto& word : candidate_paths(line, *refusal_at)) {
                if (word.find('/') == std::string::npos && !fs::exists(facts.start_folder / word)) continue;
                named_path = true;
                const auto spelled = fs::path(word).is_absolute() ? fs::path(word) : facts.start_folder / word;
                if (!beneath_any(physical_path(spelled), facts.writable) && modes_allow_change(spelled))
                    found.changes.insert(spelled.string());
            }
            found.without_path = found.without_path || !named_path;
        }
    }
    return found;
}

std::string named(const std::vector<std::string>& paths) {
    std::string text;
    for (std::size_t i = 0; i < paths.size() && i < kNamedPaths; ++i) text += (i ? ", " : "") + paths[i];
    if (paths.size() > kNamedPaths) text += ", ...";
    return text;
}

}  // namespace

std::optional<std::string> boundary_note(const BoundaryFacts& facts) {
    const auto found = read_refusals(facts);
    const std::vector<std::string> changes(found.changes.begin(), found.changes.end());
    std::vector<std::string> refused;
    if (!changes.empty()) refused.push_back(fmt::format("a change outside the workspace folder ({})", named(changes)));
    // A refused lookup probe alone changed nothing the command could see; it
    // counts when the command reported a refusal that names no path.
    if (facts.unix_sockets_refused > 0 || (facts.lookup_probes_refused > 0 && found.without_path))
        refused.emplace_back("a UNIX-domain socket (local services such as the session bus, agents and the display "
                             "are out of its reach)");
    if (refused.empty()) return std::nullopt;
    return fmt::format(
        "The command ran inside the workspace boundary, which refused {}. The rest of the line may have run.",
        refused.size() == 1 ? refused[0] : refused[0] + " and " + refused[1]);
}

}  // namespace engine::terminal::executor
