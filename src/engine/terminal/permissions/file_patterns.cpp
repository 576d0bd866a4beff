#include "engine/terminal/permissions/file_patterns.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <memory>
#include <optional>
#include <utility>

namespace engine::terminal::permissions {
namespace {

constexpr std::string_view kCostlyWalk = "a pattern that costs more to walk than the line allows";

// The bytes of the UTF-8 character starting at `at`.
std::size_t character_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(length, text.size() - at);
}

// Where the brackets of a pattern part end, for every "[" of the part, found in
// one pass from the part's end: a bracket's body ends at its first "]" that is
// not escaped by a backslash or inside a class ("[:alpha:]"), an equivalence
// class ("[=a=]") or a collating symbol ("[.a.]").
class BracketEnds {
public:
    explicit BracketEnds(std::string_view part) : part_(part), body_end_(part.size() + 1) {
        constexpr std::string_view kClassMarks = ":=.";
        // For each mark, the first place from i + 2 on where it stands before a "]".
        std::array<std::optional<std::size_t>, kClassMarks.size()> class_close;
        const std::size_t size = part.size();
        for (std::size_t i = size; i-- > 0;) {
            if (i + 3 < size && part[i + 3] == ']')
                if (const auto mark = kClassMarks.find(part[i + 2]); mark != std::string_view::npos)
                    class_close[mark] = i + 2;
            const auto mark = i + 1 < size ? kClassMarks.find(part[i + 1]) : std::string_view::npos;
            if (part[i] == '\\')
                body_end_[i] = i + 2 <= size ? body_end_[i + 2] : std::nullopt;
            else if (part[i] == ']')
                body_end_[i] = i + 1;
            else if (part[i] == '[' && mark != std::string_view::npos && class_close[mark])
                body_end_[i] = body_end_[*class_close[mark] + 2];
            else
                body_end_[i] = body_end_[i + 1];
        }
    }

    // One past the "]" of the bracket opening at `open`; none when it never
    // closes (then the "[" matches itself).
    std::optional<std::size_t> end_of(std::size_t open) const {
        std::size_t i = open + 1;
        if (i < part_.size() && (part_[i] == '!' || part_[i] == '^')) ++i;
        if (i < part_.size() && part_[i] == ']') ++i;
        return body_end_[i];
    }

private:
    std::string_view part_;
    // body_end_[i]: one past the "]" ending a body read from i on, none when none does.
    std::vector<std::optional<std::size_t>> body_end_;
};

// The characters a bracket expression (with its "[" and "]") matches. Classes,
// equivalence classes and characters of more than one byte match whatever
// they are, so no name bash matches is missed.
class Bracket {
public:
    explicit Bracket(std::string_view bracket) {
        auto body = bracket.substr(1, bracket.size() - 2);
        negated_ = body.starts_with('!') || body.starts_with('^');
        if (negated_) body.remove_prefix(1);
        any_ = body.find("[:") != std::string_view::npos || body.find("[=") != std::string_view::npos ||
               body.find("[.") != std::string_view::npos;
        auto next = [&](std::size_t& i) {
            if (body[i] == '\\' && i + 1 < body.size()) ++i;
            return static_cast<unsigned char>(body[i++]);
        };
        for (std::size_t i = 0; i < body.size();) {
            const auto low = next(i);
            auto high = low;
            if (i + 1 < body.size() && body[i] == '-') {
                ++i;
                high = next(i);
            }
            if (low <= high) bytes_ |= (~Bytes() >> (255 - (high - low))) << low;
        }
    }

    bool matches(std::string_view character) const {
        if (character.size() > 1 || any_) return true;
        return bytes_[static_cast<unsigned char>(character.front())] != negated_;
    }

private:
    using Bytes = std::bitset<256>;
    Bytes bytes_;
    bool negated_ = false;
    bool any_ = false;
};

// Pays for the steps of a comparison in small batches, so a spent budget or a
// stopped run ends it within a bounded amount of work, inside one long name too.
class StepMeter {
public:
    explicit StepMeter(ReadingBudget& budget) : budget_(budget) {}
    ~StepMeter() { pay(); }
    StepMeter(const StepMeter&) = delete;
    StepMeter& operator=(const StepMeter&) = delete;

    bool step() { return ++unpaid_ < kBatch || pay(); }
    bool pay() { return budget_.charge(std::exchange(unpaid_, 0)); }

private:
    static constexpr std::size_t kBatch = 1024;
    ReadingBudget& budget_;
    std::size_t unpaid_ = 0;
};

// One part of a pattern (no "/"), read once into its elements, each compared
// with one character of a name in a constant number of steps.
class PartPattern {
public:
    explicit PartPattern(std::string_view part) {
        const BracketEnds ends(part);
        for (std::size_t p = 0; p < part.size();) {
            const char c = part[p];
            if (c == '*') {
                if (elements_.empty() || elements_.back().kind != Kind::Star)
                    elements_.push_back({Kind::Star});
                ++p;
            } else if (c == '?') {
                elements_.push_back({Kind::Any});
                ++p;
            } else if (const auto end = c == '[' ? ends.end_of(p) : std::nullopt) {
                elements_.push_back({.kind = Kind::Bracket, .bracket = brackets_.size()});
                brackets_.emplace_back(part.substr(p, *end - p));
                p = *end;
            } else if (c == '\\' && p + 1 < part.size()) {
                elements_.push_back({.kind = Kind::Literal, .literal = part[p + 1]});
                p += 2;
            } else {
                elements_.push_back({.kind = Kind::Literal, .literal = c});
                ++p;
            }
        }
    }

    // Whether the part matches the whole name; none when the budget could not
    // pay for the comparison. Each step is paid, at most the product of the
    // part's elements and the name's characters.
    std::optional<bool> matches(std::string_view name, StepMeter& meter) const {
        std::size_t p = 0;
        std::size_t n = 0;
        std::optional<std::size_t> after_star;  // the pattern past the last "*" met
        std::size_t star_took = 0;              // where in the name that "*" ends for now
        while (n < name.size()) {
            if (!meter.step()) return std::nullopt;
            if (p < elements_.size() && elements_[p].kind == Kind::Star) {
                after_star = ++p;
                star_took = n;
                continue;
            }
            if (p < elements_.size())
                if (const auto taken = element_match(elements_[p], name, n)) {
                    ++p;
                    n += *taken;
                    continue;
                }
            if (!after_star) return false;
            // The last "*" takes one more character, and the rest is tried again.
            star_took += character_length(name, star_took);
            p = *after_star;
            n = star_took;
        }
        if (p < elements_.size() && elements_[p].kind == Kind::Star) ++p;
        return p == elements_.size();
    }

private:
    enum class Kind { Literal, Any, Star, Bracket };
    struct Element {
        Kind kind;
        char literal = '\0';
        std::size_t bracket = 0;  // in brackets_
    };

    // The bytes of the name the element takes at `n`, none when it does not match there.
    std::optional<std::size_t> element_match(const Element& element, std::string_view name,
                                             std::size_t n) const {
        switch (element.kind) {
            case Kind::Any:
                return character_length(name, n);
            case Kind::Bracket: {
                const auto length = character_length(name, n);
                if (!brackets_[element.bracket].matches(name.substr(n, length))) return std::nullopt;
                return length;
            }
            case Kind::Literal:
                return element.literal == name[n] ? std::optional<std::size_t>(1) : std::nullopt;
            case Kind::Star:
                break;
        }
        return std::nullopt;
    }

    std::vector<Element> elements_;
    std::vector<Bracket> brackets_;
};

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
bool read_matches(const std::string& folder, std::string_view part, const PartPattern& pattern,
                  ReadingBudget& budget, std::vector<std::string>& next) {
    if (!budget.charge_lookup(folder.size())) return false;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return true;
    StepMeter meter(budget);
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (!budget.charge_lookup(name.size())) return false;
        if (name == "." || name == ".." || (name.starts_with('.') && !part.starts_with('.'))) continue;
        const auto matches = pattern.matches(name, meter);
        if (!matches) return false;
        if (!*matches) continue;
        if (!budget.charge(folder.size())) return false;
        next.push_back(joined(folder, name));
    }
    return meter.pay();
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
    StepMeter meter(budget);
    for (std::size_t i = 0; i < text_parts.size(); ++i)
        if (PartPattern(pattern_parts[i]).matches(text_parts[i], meter) != true) return false;
    return meter.pay();
}

core::Result<std::vector<std::string>> walk_pattern(std::string_view pattern, ReadingBudget& budget,
                                                    std::size_t max_matches) {
    const auto parts = parts_of(pattern);
    // Each part is read once for the whole walk, paid as the bytes it holds.
    if (!budget.charge(pattern.size())) return core::fail(std::string(kCostlyWalk));
    std::vector<std::optional<PartPattern>> compiled;
    for (const auto part : parts)
        compiled.push_back(has_pattern_characters(part) ? std::optional<PartPattern>(part) : std::nullopt);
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
        if (compiled[depth]) {
            if (!read_matches(path, part, *compiled[depth], budget, pending[depth + 1]))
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
