#include "engine/terminal/permissions/file_patterns.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace engine::terminal::permissions {
namespace {

constexpr std::string_view kCostlyWalk = "a pattern that costs more to walk than the line allows";

// The bytes of the UTF-8 character starting at `at`.
std::size_t character_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, text.size() - at);
}

// One past the "]" of the bracket expression opening at `open`; none when it
// never closes (then the "[" matches itself).
std::optional<std::size_t> bracket_end(std::string_view part, std::size_t open) {
    std::size_t i = open + 1;
    if (i < part.size() && (part[i] == '!' || part[i] == '^')) ++i;
    if (i < part.size() && part[i] == ']') ++i;
    for (; i < part.size(); ++i) {
        if (part[i] == '\\') {
            ++i;
        } else if (part[i] == '[' && i + 1 < part.size() &&
                   std::string_view(":=.").find(part[i + 1]) != std::string_view::npos) {
            const auto close = part.find(std::string{part[i + 1], ']'}, i + 2);
            if (close != std::string_view::npos) i = close + 1;
        } else if (part[i] == ']') {
            return i + 1;
        }
    }
    return std::nullopt;
}

// Whether the bracket expression (with its "[" and "]") matches the character.
// Classes, equivalence classes and characters of more than one byte match
// whatever they are, so no name bash matches is missed.
bool bracket_matches(std::string_view bracket, std::string_view character) {
    auto body = bracket.substr(1, bracket.size() - 2);
    const bool negated = body.starts_with('!') || body.starts_with('^');
    if (negated) body.remove_prefix(1);
    if (character.size() > 1 || body.find("[:") != std::string_view::npos ||
        body.find("[=") != std::string_view::npos || body.find("[.") != std::string_view::npos)
        return true;
    const auto c = static_cast<unsigned char>(character.front());
    auto next = [&](std::size_t& i) {
        if (body[i] == '\\' && i + 1 < body.size()) ++i;
        return static_cast<unsigned char>(body[i++]);
    };
    bool found = false;
    for (std::size_t i = 0; i < body.size();) {
        const auto low = next(i);
        auto high = low;
        if (i + 1 < body.size() && body[i] == '-') {
            ++i;
            high = next(i);
        }
        found = found || (low <= c && c <= high);
    }
    return found != negated;
}

struct Step {
    std::size_t pattern = 0;  // bytes of the pattern taken
    std::size_t name = 0;     // bytes of the name taken
};

// The pattern's element at `p` against the name's character at `n`.
std::optional<Step> element_match(std::string_view part, std::size_t p, std::string_view name,
                                  std::size_t n) {
    const auto length = character_length(name, n);
    char c = part[p];
    if (c == '?') return Step{1, length};
    if (c == '[') {
        if (const auto end = bracket_end(part, p)) {
            if (!bracket_matches(part.substr(p, *end - p), name.substr(n, length))) return std::nullopt;
            return Step{*end - p, length};
        }
    }
    std::size_t taken = 1;
    if (c == '\\' && p + 1 < part.size()) {
        c = part[p + 1];
        taken = 2;
    }
    return c == name[n] ? std::optional(Step{taken, 1}) : std::nullopt;
}

// One part of a path (no "/") against one part of a pattern; `steps` counts
// the work, at most in proportion to the product of their lengths.
bool part_matches(std::string_view part, std::string_view name, std::size_t& steps) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::optional<std::size_t> after_star;  // the pattern past the last "*" met
    std::size_t star_took = 0;              // where in the name that "*" ends for now
    while (n < name.size()) {
        ++steps;
        if (p < part.size() && part[p] == '*') {
            while (p < part.size() && part[p] == '*') ++p;
            after_star = p;
            star_took = n;
            continue;
        }
        if (p < part.size()) {
            if (const auto step = element_match(part, p, name, n)) {
                steps += step->pattern;
                p += step->pattern;
                n += step->name;
                continue;
            }
        }
        if (!after_star) return false;
        // The last "*" takes one more character, and the rest is tried again.
        star_took += character_length(name, star_took);
        p = *after_star;
        n = star_took;
    }
    while (p < part.size() && part[p] == '*') ++p;
    return p == part.size();
}

std::vector<std::string_view> parts_of(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        if (slash != 0) parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::string joined(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.ends_with('/')) path += '/';
    path += name;
    return path;
}

std::string unescaped(std::string_view part) {
    std::string text;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] == '\\' && i + 1 < part.size()) ++i;
        text += part[i];
    }
    return text;
}

// The entries of `folder` the part matches, added to `next`: the folder is
// read whole and closed before any of them is walked, so no walk holds more
// than one folder open however deep its pattern goes.
bool read_matches(const std::string& folder, std::string_view part, ReadingBudget& budget,
                  std::vector<std::string>& next) {
    if (!budget.charge_lookup(folder.size())) return false;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return true;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (!budget.charge_lookup(name.size())) return false;
        if (name == "." || name == ".." || (name.starts_with('.') && !part.starts_with('.'))) continue;
        std::size_t steps = 0;
        const bool matches = part_matches(part, name, steps);
        if (!budget.charge(steps + (matches ? folder.size() : 0))) return false;
        if (matches) next.push_back(joined(folder, name));
    }
    return true;
}

}  // namespace

bool has_pattern_characters(std::string_view text) {
    return text.find_first_of("*?[") != std::string_view::npos;
}

bool pattern_could_be(std::string_view pattern, std::string_view text, ReadingBudget& budget) {
    if (!budget.charge(pattern.size() + text.size())) return false;
    if (pattern.starts_with('/') != text.starts_with('/')) return false;
    const auto pattern_parts = parts_of(pattern);
    const auto text_parts = parts_of(text);
    if (pattern_parts.size() != text_parts.size()) return false;
    for (std::size_t i = 0; i < text_parts.size(); ++i) {
        std::size_t steps = 0;
        const bool matches = part_matches(pattern_parts[i], text_parts[i], steps);
        if (!budget.charge(steps) || !matches) return false;
    }
    return true;
}

core::Result<std::vector<std::string>> walk_pattern(std::string_view pattern, ReadingBudget& budget,
                                                    std::size_t max_matches) {
    const auto parts = parts_of(pattern);
    // Depth first: the paths still to walk at each part, the deepest first.
    std::vector<std::vector<std::string>> pending(parts.size() + 1);
    pending[0].emplace_back("/");
    std::vector<std::string> found;
    std::size_t depth = 0;
    while (true) {
        while (pending[depth].empty()) {
            if (depth == 0) return found;
            --depth;
        }
        std::string path = std::move(pending[depth].back());
        pending[depth].pop_back();
        if (depth == parts.size()) {
            // The parts after the last pattern were only written down: keep what exists.
            if (!budget.charge_lookup(path.size())) return core::fail(std::string(kCostlyWalk));
            struct stat status {};
            if (::lstat(path.c_str(), &status) != 0) continue;
            if (found.size() == max_matches) return core::fail("a pattern with too many matches");
            found.push_back(std::move(path));
            continue;
        }
        const auto part = parts[depth];
        if (has_pattern_characters(part)) {
            if (!read_matches(path, part, budget, pending[depth + 1]))
                return core::fail(std::string(kCostlyWalk));
        } else {
            const auto name = unescaped(part);
            if (!budget.charge(path.size() + name.size())) return core::fail(std::string(kCostlyWalk));
            pending[depth + 1].push_back(joined(path, name));
        }
        ++depth;
    }
}

}  // namespace engine::terminal::permissions
