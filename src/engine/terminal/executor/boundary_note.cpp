#include "engine/terminal/executor/boundary_note.hpp"

#include <fmt/format.h>
#include <limits.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/text_cut.hpp"
#include "engine/terminal/executor/boundary_limits.hpp"
#include "engine/terminal/executor/descriptor_files.hpp"
#include "engine/terminal/executor/walked_path.hpp"
#include "engine/terminal/permissions/stream_descriptors.hpp"

namespace engine::terminal::executor {
namespace {

// In lower case: programs print them in either.
// The last is what the read-only view gives (EROFS).
constexpr std::array<std::string_view, 3> kRefusals = {"permission denied", "operation not permitted",
                                                       "read-only file system"};
// Enough to name what was refused without repeating a long list back.
constexpr std::size_t kNamedPaths = 3;
// A path is named in full up to a length that still reads as one.
constexpr std::size_t kNamedPathBytes = 200;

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
std::vector<std::string_view> candidate_paths(std::string_view line, std::size_t refusal_at) {
    std::vector<std::string_view> found;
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

bool beneath_any(const std::filesystem::path& path, const std::vector<std::string>& folders) {
    return std::ranges::any_of(folders, [&](const std::string& folder) { return folder_holds(folder, path); });
}

// A word longer than a path may be, or with a part longer than a file name may
// be, is no path the command could have opened.
bool could_be_path(std::string_view word) {
    if (word.empty() || word.size() >= PATH_MAX || word.find('\0') != std::string_view::npos) return false;
    for (std::size_t start = 0; start < word.size();) {
        const auto slash = std::min(word.find('/', start), word.size());
        if (slash - start > NAME_MAX) return false;
        start = slash + 1;
    }
    return true;
}

struct Refusals {
    std::set<std::string> changes;  // as the command named them
    std::set<std::string> hidden;   // in the program's own places, likewise
    bool without_path = false;      // a refusal line that names no path
};

class RefusalReader {
public:
    explicit RefusalReader(const BoundaryFacts& facts) : facts_(facts), start_folder_(facts.start_folder.string()) {}

    // What the output's refusal lines name.
    Refusals read() && {
        for (std::string_view output : {facts_.stderr_text, facts_.stdout_text}) {
            while (!output.empty()) {
                const auto end = output.find('\n');
                const auto line = output.substr(0, end);
                output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
                if (const auto refusal_at = refusal_in(line)) read_line(line, *refusal_at);
            }
        }
        return std::move(found_);
    }

private:
    void read_line(std::string_view line, std::size_t refusal_at) {
        bool named_path = false;
        for (const auto word : candidate_paths(line, refusal_at)) {
            const auto [known, fresh] = words_.try_emplace(word, false);
            if (fresh) known->second = could_be_path(word) && judge_word(word);
            named_path = named_path || known->second;
        }
        found_.without_path = found_.without_path || !named_path;
    }

    // Whether the word names a path; a change it names that the boundary refused is kept.
    bool judge_word(std::string_view word) {
        if (const auto descriptor = permissions::descriptor_of_path(word)) {
            // Opened again through its path: what the line made of the descriptor was refused.
            if (!descriptor_files_) descriptor_files_ = files_behind_descriptors(facts_.command_line);
            if (const auto files = descriptor_files_->find(*descriptor); files != descriptor_files_->end())
                for (const auto& file : files->second)
                    if (could_be_path(file)) judge(spelled(file));
            return true;
        }
        // A bare name is a path only where it exists.
        if (word.find('/') == std::string_view::npos) {
            const auto walked = WalkedPath::walk(spelled(word));
            if (!walked || !walked->exists()) return false;
        }
        judge(spelled(word));
        return true;
    }

    // A relative path is taken from the folder the command started in.
    std::string spelled(std::string_view word) const {
        if (word.starts_with('/')) return std::string(word);
        auto path = start_folder_;
        if (!path.ends_with('/')) path += '/';
        return path += word;
    }

    // Checked where it really lies (through its links), named as the command spelled it.
    void judge(std::string path) {
        const auto walked = WalkedPath::walk(path);
        if (!walked) return;
        const std::filesystem::path physical(walked->physical());
        if (beneath_any(physical, facts_.hidden))
            found_.hidden.insert(std::move(path));
        else if (!beneath_any(physical, facts_.writable) && walked->user_may_change())
            found_.changes.insert(std::move(path));
    }

    const BoundaryFacts& facts_;
    const std::string start_folder_;
    std::unordered_map<std::string_view, bool> words_;  // each word seen: whether it names a path
    std::optional<DescriptorFiles> descriptor_files_;
    Refusals found_;
};

// The first kNamedPaths of the paths, in their order.
std::string named(const std::set<std::string>& paths) {
    std::string text;
    std::size_t count = 0;
    for (auto path = paths.begin(); path != paths.end() && count < kNamedPaths; ++path, ++count)
        text += (count ? ", " : "") + core::text_cut::bytes_with_ellipsis(*path, kNamedPathBytes);
    if (paths.size() > kNamedPaths) text += ", ...";
    return text;
}

}  // namespace

std::optional<std::string> boundary_note(const BoundaryFacts& facts) {
    const auto found = RefusalReader(facts).read();
    std::vector<std::string> refused;
    if (!found.hidden.empty())
        refused.push_back(
            fmt::format("a read or change of the program's own files, which it hides from commands ({})",
                        named(found.hidden)));
    if (!found.changes.empty())
        refused.push_back(fmt::format("a change outside the workspace folder ({})", named(found.changes)));
    // A refused lookup probe alone changed nothing the command could see; it
    // counts when the command reported a refusal that names no path.
    if (facts.unix_sockets_refused > 0 || (facts.lookup_probes_refused > 0 && found.without_path))
        refused.emplace_back("a UNIX-domain socket (local services such as the session bus, agents and the display "
                             "are out of its reach)");
    if (refused.empty()) return std::nullopt;
    std::string list;
    for (std::size_t i = 0; i < refused.size(); ++i)
        list += (i == 0 ? "" : i + 1 == refused.size() ? " and " : ", ") + refused[i];
    return fmt::format(
        "The command ran inside the workspace boundary, which refused {}. The rest of the line may have run.",
        list);
}

}  // namespace engine::terminal::executor
