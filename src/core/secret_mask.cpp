#include "core/secret_mask.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <optional>

#include "core/hex_digit.hpp"
#include "core/utf8.hpp"

namespace core {
namespace {

// How much text is read between two looks at the stop token.
constexpr std::size_t kStopCheckBytes = 1 << 16;

// The text's bytes, each read from itself.
struct RawSpans {
    std::size_t begin(std::size_t i) const { return i; }
    std::size_t end(std::size_t i) const { return i + 1; }
};

// The text with its JSON escapes decoded; each decoded byte remembers the
// escape (or the byte) of the text it was read from.
struct Decoded {
    std::string units;
    std::vector<std::uint32_t> begins, ends;

    std::size_t begin(std::size_t i) const { return begins[i]; }
    std::size_t end(std::size_t i) const { return ends[i]; }

    void add(std::string_view bytes, std::size_t from, std::size_t to) {
        units.append(bytes);
        begins.insert(begins.end(), bytes.size(), static_cast<std::uint32_t>(from));
        ends.insert(ends.end(), bytes.size(), static_cast<std::uint32_t>(to));
    }
};

// The code unit of "\uXXXX" at `at`; none when no such escape stands there.
std::optional<std::uint32_t> unicode_escape(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    std::uint32_t unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hex_digit_value(text[i]);
        if (digit < 0) return std::nullopt;
        unit = unit * 16 + static_cast<std::uint32_t>(digit);
    }
    return unit;
}

char simple_escape(char c) {
    switch (c) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return 0;
    }
}

// Escapes are decoded wherever they stand: outside a JSON string a backslash is
// rare, and reading one as an escape can only find a secret, never hide one (the
// text as written is read as well). A lone surrogate stays as written.
Decoded decoded(std::string_view text) {
    Decoded out;
    out.units.reserve(text.size());
    out.begins.reserve(text.size());
    out.ends.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '\\' && at + 1 < text.size()) {
            if (const char c = simple_escape(text[at + 1])) {
                out.add(std::string_view(&c, 1), at, at + 2);
                at += 2;
                continue;
            }
            if (const auto unit = unicode_escape(text, at)) {
                const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
                const bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
                const auto next = high ? unicode_escape(text, at + 6) : std::nullopt;
                if (high && next && *next >= 0xDC00 && *next <= 0xDFFF) {
                    out.add(utf8::encode(0x10000 + ((*unit - 0xD800) << 10) + (*next - 0xDC00)), at, at + 12);
                    at += 12;
                    continue;
                }
                if (!high && !low) {
                    out.add(utf8::encode(*unit), at, at + 6);
                    at += 6;
                    continue;
                }
            }
        }
        out.add(text.substr(at, 1), at, at + 1);
        ++at;
    }
    return out;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
// Letters of any script: every byte of a character outside ASCII counts as one.
bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }

// Whether two neighbouring bytes belong to one run of digits or of letters.
bool same_run(unsigned char a, unsigned char b) {
    return (is_digit(a) && is_digit(b)) || (is_letter(a) && is_letter(b));
}

// Whether the short secret at [begin, end) of `units` stands on its own.
bool stands_alone(std::string_view units, std::size_t begin, std::size_t end) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(units[i]); };
    if (begin > 0 && same_run(at(begin - 1), at(begin))) return false;
    if (end < units.size() && same_run(at(end - 1), at(end))) return false;
    return true;
}

// Where the masks already in `text` stand ("[secure text, 4 chars]", "[4 chars]",
// "[text withheld, 9 bytes]"): a secret found inside one (a short "4", or a
// secret that is a word of the mask) is left alone, so masks never nest. Each
// "[" is looked at over a bounded distance, so the search is linear.
std::vector<std::pair<std::size_t, std::size_t>> existing_masks(std::string_view text) {
    constexpr std::pair<std::string_view, std::string_view> kForms[] = {
        {"[secure text, ", " chars]"}, {"[text withheld, ", " bytes]"}, {"[", " chars]"}};
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (auto open = text.find('['); open != std::string_view::npos; open = text.find('[', open + 1)) {
        for (const auto& [opening, closing] : kForms) {
            const auto rest = text.substr(open);
            if (!rest.starts_with(opening)) continue;
            std::size_t digits = opening.size();
            while (digits < rest.size() && digits - opening.size() < 20 && is_digit(static_cast<unsigned char>(rest[digits])))
                ++digits;
            if (digits == opening.size() || !rest.substr(digits).starts_with(closing)) continue;
            spans.emplace_back(open, open + digits + closing.size());
            break;
        }
    }
    return spans;
}

// Where a piece of a secret may end (bit kPieceEnds) or start (kPieceStarts):
// the text's own ends and the two sides of every cut marker. Markers are
// matched over a bounded distance from each byte, so this is linear.
constexpr std::uint8_t kPieceEnds = 1, kPieceStarts = 2;

std::vector<std::uint8_t> cut_edges(std::string_view units) {
    constexpr std::string_view kEllipses[] = {"\xE2\x80\xA6", "..."};
    constexpr std::string_view kTrimmedOpening = "[+", kTrimmedClosing = " chars trimmed";
    std::vector<std::uint8_t> edges(units.size() + 1, 0);
    edges.front() |= kPieceStarts;
    edges.back() |= kPieceEnds;
    const auto mark = [&](std::size_t begin, std::size_t end) {
        edges[begin] |= kPieceEnds;
        edges[end] |= kPieceStarts;
    };
    for (std::size_t at = 0; at < units.size(); ++at) {
        const auto rest = units.substr(at);
        for (const auto ellipsis : kEllipses)
            if (rest.starts_with(ellipsis)) mark(at, at + ellipsis.size());
        if (!rest.starts_with(kTrimmedOpening)) continue;
        std::size_t digits = kTrimmedOpening.size();
        while (digits < rest.size() && digits - kTrimmedOpening.size() < 20 &&
               is_digit(static_cast<unsigned char>(rest[digits])))
            ++digits;
        if (digits > kTrimmedOpening.size() && rest.substr(digits).starts_with(kTrimmedClosing))
            mark(at, at + digits + kTrimmedClosing.size());
    }
    return edges;
}

}  // namespace

std::string secure_text_mask(std::size_t bytes) { return fmt::format("[secure text, {} chars]", bytes); }

SecretMask::SecretMask(std::span<const std::string> secrets) {
    std::vector<std::string> long_ones, reversed;
    for (const auto& secret : secrets) {
        if (!secret.empty()) add(secret);
        if (secret.size() < kPieceBytes) continue;
        long_ones.push_back(secret);
        reversed.emplace_back(secret.rbegin(), secret.rend());
    }
    link();
    pieces_ = SubstringAutomaton(long_ones);
    reversed_pieces_ = SubstringAutomaton(reversed);
}

std::uint32_t SecretMask::child(std::uint32_t node, unsigned char c) const {
    if (node == 0) return root_next_[c];
    for (const auto& [byte, next] : nodes_[node].children)
        if (byte == c) return next;
    return 0;
}

void SecretMask::add(std::string_view secret) {
    std::uint32_t node = 0;
    for (const char ch : secret) {
        const auto c = static_cast<unsigned char>(ch);
        std::uint32_t next = child(node, c);
        if (next == 0) {
            next = static_cast<std::uint32_t>(nodes_.size());
            nodes_.emplace_back();
            if (node == 0)
                root_next_[c] = next;
            else
                nodes_[node].children.emplace_back(c, next);
        }
        node = next;
    }
    if (secret.size() < kShortSecretBytes)
        nodes_[node].short_lengths |= static_cast<std::uint8_t>(1u << secret.size());
    else
        nodes_[node].longest_long = static_cast<std::uint32_t>(secret.size());
}

std::uint32_t SecretMask::step(std::uint32_t node, unsigned char c) const {
    while (true) {
        if (const auto next = child(node, c); next != 0 || node == 0) return next;
        node = nodes_[node].fail;
    }
}

// Breadth first, so a node's failure link is complete before its children's:
// each node inherits the secrets that end at its longest proper suffix.
void SecretMask::link() {
    std::deque<std::uint32_t> queue;
    for (const auto next : root_next_)
        if (next != 0) queue.push_back(next);
    while (!queue.empty()) {
        const auto node = queue.front();
        queue.pop_front();
        for (const auto& [c, next] : nodes_[node].children) {
            auto& child_node = nodes_[next];
            child_node.fail = step(nodes_[node].fail, c);
            const auto& suffix = nodes_[child_node.fail];
            child_node.short_lengths |= suffix.short_lengths;
            if (child_node.longest_long == 0) child_node.longest_long = suffix.longest_long;
            queue.push_back(next);
        }
    }
}

template <class Spans>
bool SecretMask::find(std::string_view units, const Spans& spans, std::vector<Place>& places,
                      std::stop_token stop) const {
    std::uint32_t node = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (i % kStopCheckBytes == 0 && stop.stop_requested()) return false;
        node = step(node, static_cast<unsigned char>(units[i]));
        const auto& here = nodes_[node];
        const std::size_t end = i + 1;
        // The longest secret ending here covers every shorter one that does.
        std::size_t longest = here.longest_long;
        for (std::size_t length = kShortSecretBytes - 1; length > longest && here.short_lengths; --length)
            if ((here.short_lengths >> length & 1) && stands_alone(units, end - length, end)) {
                longest = length;
                break;
            }
        if (longest > 0) places.push_back({spans.begin(end - longest), spans.end(i), longest});
    }
    return true;
}

// A walk forward finds the longest piece ending at each place a piece may end;
// a walk backward over the reversed secrets the longest starting at each place
// one may start.
template <class Spans>
bool SecretMask::find_pieces(std::string_view units, const Spans& spans, std::vector<Place>& places,
                             std::stop_token stop) const {
    if (pieces_.empty()) return true;
    const auto edges = cut_edges(units);
    const auto add = [&](std::size_t begin, std::size_t end, Anchor anchor) {
        if (end - begin >= kPieceBytes)
            places.push_back({spans.begin(begin), spans.end(end - 1), end - begin, anchor});
    };
    SubstringAutomaton::Walk walk;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (i % kStopCheckBytes == 0 && stop.stop_requested()) return false;
        pieces_.step(walk, static_cast<unsigned char>(units[i]));
        if (edges[i + 1] & kPieceEnds) add(i + 1 - walk.length, i + 1, Anchor::end);
    }
    walk = {};
    for (std::size_t i = units.size(); i-- > 0;) {
        if (i % kStopCheckBytes == 0 && stop.stop_requested()) return false;
        reversed_pieces_.step(walk, static_cast<unsigned char>(units[i]));
        if (edges[i] & kPieceStarts) add(i, i + walk.length, Anchor::begin);
    }
    return true;
}

template <class Spans>
bool SecretMask::find_all(std::string_view units, const Spans& spans, std::vector<Place>& places,
                          std::stop_token stop) const {
    return find(units, spans, places, stop) && find_pieces(units, spans, places, stop);
}

std::string SecretMask::masked(std::string_view text, std::stop_token stop) const {
    if (empty() || text.empty()) return std::string(text);
    const auto withheld = [&] { return fmt::format("[text withheld, {} bytes]", text.size()); };
    std::vector<Place> places;
    if (!find_all(text, RawSpans{}, places, stop)) return withheld();
    if (text.find('\\') != std::string_view::npos) {
        const Decoded spelled = decoded(text);
        if (!find_all(spelled.units, spelled, places, stop)) return withheld();
    }
    if (places.empty()) return std::string(text);
    std::ranges::sort(places, {}, &Place::begin);
    const auto masks = existing_masks(text);
    clip_pieces_to_masks(places, masks);
    drop_places_inside_masks(places, masks);
    if (places.empty()) return std::string(text);
    const auto merged = merged_over_masks(places, masks);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (const auto& place : merged) {
        out.append(text.substr(copied, place.begin - copied));
        out.append(secure_text_mask(place.secret_bytes));
        copied = place.end;
    }
    out.append(text.substr(copied));
    return out;
}

// A secret found inside a mask's own words (a short "4", "chars") is not there:
// it is left alone, so masks never nest. A place that is a whole mask, or runs
// past one ("x[1 chars]y"), is a secret that merely looks like a mask. Both
// lists are in text order: one walk does it.
void SecretMask::drop_places_inside_masks(std::vector<Place>& places, const std::vector<Span>& masks) {
    std::size_t mask = 0;
    std::erase_if(places, [&](const Place& place) {
        while (mask < masks.size() && masks[mask].second <= place.begin) ++mask;
        if (mask == masks.size()) return false;
        const auto& [begin, end] = masks[mask];
        const bool inside = begin <= place.begin && place.end <= end;
        return inside && !(begin == place.begin && place.end == end);
    });
}

// A piece runs up to a mask only where the secret holds a mask's words: what
// touches the cut is the part on the cut's side of the mask, and a mask stays
// whole (masking a text twice changes nothing more). Both lists are in text
// order, the masks apart from one another: a search finds the mask nearest the cut.
void SecretMask::clip_pieces_to_masks(std::vector<Place>& places, const std::vector<Span>& masks) {
    std::erase_if(places, [&](Place& place) {
        if (place.anchor == Anchor::none) return false;
        // The first mask ending after the place begins; those after it up to the place's end overlap it.
        auto first = std::ranges::upper_bound(masks, place.begin, {}, &Span::second);
        if (first == masks.end() || first->first >= place.end) return false;
        const std::size_t bytes = place.end - place.begin;
        if (place.anchor == Anchor::end) {
            const auto last = std::ranges::lower_bound(masks, place.end, {}, &Span::first) - 1;
            place.begin = std::max(place.begin, last->second);
        } else {
            place.end = std::min(place.end, first->first);
        }
        if (place.end <= place.begin) return true;
        place.secret_bytes -= std::min(place.secret_bytes, bytes - (place.end - place.begin));
        return place.secret_bytes < kPieceBytes;
    });
}

// The places in text order, overlapping ones (one secret inside another's
// spelling) made one, each grown over every mask it touches: a mask is replaced
// whole or not at all, never cut into a piece of a new one.
std::vector<SecretMask::Place> SecretMask::merged_over_masks(const std::vector<Place>& places,
                                                             const std::vector<Span>& masks) {
    std::vector<Place> merged;
    std::size_t mask = 0;  // the first mask no place has reached yet
    for (Place place : places) {
        if (!merged.empty() && place.begin < merged.back().end) {
            merged.back().end = std::max(merged.back().end, place.end);
            merged.back().secret_bytes = std::max(merged.back().secret_bytes, place.secret_bytes);
        } else {
            while (mask < masks.size() && masks[mask].second <= place.begin) ++mask;
            if (mask < masks.size() && masks[mask].first < place.begin) place.begin = masks[mask].first;
            merged.push_back(place);
        }
        auto& last = merged.back();
        for (; mask < masks.size() && masks[mask].first < last.end; ++mask)
            last.end = std::max(last.end, masks[mask].second);
    }
    return merged;
}

}  // namespace core
