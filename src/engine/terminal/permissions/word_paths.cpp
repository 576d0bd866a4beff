#include "engine/terminal/permissions/word_paths.hpp"

#include <algorithm>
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

// The first "{...}" holding a comma at its own depth.
std::optional<BraceGroup> first_group(const std::string& text) {
    for (auto open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        BraceGroup group{.open = open};
        int depth = 0;
        for (std::size_t i = open; i < text.size(); ++i) {
            if (text[i] == '{') {
                ++depth;
            } else if (text[i] == '}' && --depth == 0) {
                group.close = i;
                break;
            } else if (text[i] == ',' && depth == 1) {
                group.commas.push_back(i);
            }
        }
        if (group.close == 0) return std::nullopt;
        if (!group.commas.empty()) return group;
    }
    return std::nullopt;
}

void expand(const std::string& text, std::vector<std::string>& out) {
    const auto group = first_group(text);
    if (!group) {
        out.push_back(text);
        return;
    }
    std::size_t from = group->open + 1;
    auto ends = group->commas;
    ends.push_back(group->close);
    for (const auto end : ends) {
        expand(text.substr(0, group->open) + text.substr(from, end - from) + text.substr(group->close + 1), out);
        from = end + 1;
    }
}

}  // namespace

std::optional<std::vector<std::string>> brace_alternatives(const std::string& text,
                                                          const std::optional<std::string>& home) {
    std::vector<std::string> words;
    expand(text, words);
    for (auto& word : words) {
        if (!word.starts_with('~')) continue;
        if (!home || (word.size() > 1 && word[1] != '/')) return std::nullopt;
        word.replace(0, 1, *home);
    }
    return words;
}

std::optional<fs::path> physical_path(const fs::path& path) {
    std::error_code error;
    const auto absolute = fs::absolute(path, error);
    if (error) return std::nullopt;
    std::deque<fs::path> rest(absolute.begin(), absolute.end());
    fs::path resolved = absolute.root_path();
    int links = 0;
    while (!rest.empty()) {
        const fs::path part = std::move(rest.front());
        rest.pop_front();
        if (part == part.root_path() && !part.empty()) {
            resolved = part;
        } else if (part == "..") {
            resolved = resolved.parent_path();
        } else if (!part.empty() && part != ".") {
            auto next = resolved / part;
            if (!fs::is_symlink(fs::symlink_status(next, error))) {
                resolved = std::move(next);
                continue;
            }
            const auto target = fs::read_symlink(next, error);
            if (error || ++links > kMaxLinks) return std::nullopt;
            rest.insert(rest.begin(), target.begin(), target.end());
        }
    }
    return resolved;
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

}  // namespace engine::terminal::permissions
