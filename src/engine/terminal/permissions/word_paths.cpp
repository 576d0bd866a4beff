#include "engine/terminal/permissions/word_paths.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <deque>

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;

// As the kernel's limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

struct BraceGroup {
    std::size_t open = 0;
    std::size_t close = 0;
    std::vector<std::size_t> commas;  // at the group's own depth
};

// The first "{...}" holding a comma at its own depth, in one pass; none when
// a "{" before it is never closed.
std::optional<BraceGroup> first_group(const std::string& text) {
    struct Open {
        std::size_t open = 0;
        std::size_t close = 0;
        bool commas = false;
    };
    std::vector<Open> groups;       // by where they open
    std::vector<std::size_t> open;  // indexes into groups
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            open.push_back(groups.size());
            groups.push_back({.open = i});
        } else if (text[i] == '}' && !open.empty()) {
            groups[open.back()].close = i;
            open.pop_back();
        } else if (text[i] == ',' && !open.empty()) {
            groups[open.back()].commas = true;
        }
    }
    for (const auto& group : groups) {
        if (group.close == 0) return std::nullopt;
        if (!group.commas) continue;
        BraceGroup found{.open = group.open, .close = group.close};
        int depth = 0;
        for (std::size_t i = group.open + 1; i < group.close; ++i) {
            if (text[i] == '{') ++depth;
            else if (text[i] == '}') --depth;
            else if (text[i] == ',' && depth == 0) found.commas.push_back(i);
        }
        return found;
    }
    return std::nullopt;
}

// Each word made is paid from the budget, its text and its place in the list
// (a list of short words costs more than their letters); false once it cannot pay.
bool expand(const std::string& text, std::vector<std::string>& out, ReadingBudget* budget) {
    if (budget && !budget->charge(text.size() + 2 * sizeof(std::string))) return false;
    const auto group = first_group(text);
    if (!group) {
        out.push_back(text);
        return true;
    }
    std::size_t from = group->open + 1;
    auto ends = group->commas;
    ends.push_back(group->close);
    for (const auto end : ends) {
        if (!expand(text.substr(0, group->open) + text.substr(from, end - from) + text.substr(group->close + 1), out,
                    budget))
            return false;
        from = end + 1;
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::string>> brace_alternatives(const std::string& text,
                                                          const std::optional<std::string>& home,
                                                          ReadingBudget* budget) {
    std::vector<std::string> words;
    if (!expand(text, words, budget)) return std::nullopt;
    for (auto& word : words) {
        if (!word.starts_with('~')) continue;
        if (!home || (word.size() > 1 && word[1] != '/')) return std::nullopt;
        word.replace(0, 1, *home);
    }
    return words;
}

std::optional<fs::path> physical_path(const fs::path& path, ReadingBudget* budget) {
    std::error_code error;
    const auto absolute = fs::absolute(path, error);
    if (error) return std::nullopt;
    // The kernel walks no longer path, nor a longer name.
    auto walkable = [](const fs::path& parts) {
        return parts.native().size() <= PATH_MAX &&
               std::ranges::all_of(parts, [](const fs::path& part) { return part.native().size() <= NAME_MAX; });
    };
    if (!walkable(absolute)) return std::nullopt;
    std::deque<std::string> rest;
    for (const auto& part : absolute.relative_path()) rest.push_back(part.native());
    std::string resolved = "/";
    int links = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.front());
        rest.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            resolved.resize(std::max<std::size_t>(resolved.rfind('/'), 1));
            continue;
        }
        const auto before = resolved.size();
        if (resolved.size() > 1) resolved += '/';
        resolved += part;
        if (resolved.size() > PATH_MAX || (budget && !budget->charge_lookup(resolved.size()))) return std::nullopt;
        struct stat status {};
        if (::lstat(resolved.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) continue;
        const auto target = fs::read_symlink(resolved, error);
        if (error || ++links > kMaxLinks || !walkable(target)) return std::nullopt;
        resolved.resize(target.is_absolute() ? 1 : before);
        const auto parts = target.relative_path();
        rest.insert(rest.begin(), parts.begin(), parts.end());
    }
    return fs::path(resolved);
}

void move_lexically(std::string& folder, std::string_view path) {
    if (path.starts_with('/') || folder.empty()) folder = "/";
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            folder.resize(std::max<std::size_t>(folder.rfind('/'), 1));
            continue;
        }
        if (folder.size() > 1) folder += '/';
        folder += part;
    }
}

std::string moved_lexically(std::string_view folder, std::string_view path) {
    std::string moved;
    // Room for the whole result at once: a copy grown a part at a time would
    // allocate again and again, and many long copies fragment the heap.
    moved.reserve((path.starts_with('/') ? 0 : folder.size()) + 1 + path.size());
    if (!path.starts_with('/')) moved = folder;
    move_lexically(moved, path);
    return moved;
}

}  // namespace engine::terminal::permissions
