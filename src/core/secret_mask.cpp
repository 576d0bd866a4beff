#include "core/secret_mask.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>

#include "core/cut_markers.hpp"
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
bool is_letter_or_digit(unsigned char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// Whether a secret is also looked for where its characters are written in
// groups: kShortSecretBytes letters and digits or more, a digit among them (a
// card number, an account number, an IBAN).
bool found_in_groups(std::string_view secret) {
    return secret.size() >= kShortSecretBytes &&
           std::ranges::all_of(secret,
                               [](char c) { return is_letter_or_digit(static_cast<unsigned char>(c)); }) &&
           std::ranges::any_of(secret, [](char c) { return is_digit(static_cast<unsigned char>(c)); });
}

// Two letters, two digits, then letters and digits, 15 or more in all: the
// shape of an IBAN.
bool iban_shaped(std::string_view characters) {
    const auto letter = [](char c) { return !is_digit(static_cast<unsigned char>(c)); };
    return characters.size() >= 15 && letter(characters[0]) && letter(characters[1]) &&
           is_digit(static_cast<unsigned char>(characters[2])) &&
           is_digit(static_cast<unsigned char>(characters[3]));
}

// Whether the short secret at [begin, end) of `units` stands on its own
// ("PIN1234" and "janedoe2" hold no such word; "是4821" does, see utf8::WordRule).
bool stands_alone(utf8::WordRule& words, std::size_t units, std::size_t begin, std::size_t end) {
    return !(begin > 0 && words.one_word_at(begin)) && !(end < units && words.one_word_at(end));
}

// The length of the separator between two groups of a number written in groups
// at the start of `rest` (below its end): "4111 1111", "4111-1111", "73,519,284",
// "1'000", no-break and thin spaces; 0 for none.
std::size_t group_separator_length(std::string_view rest) {
    switch (rest.front()) {
        case ' ':
        case '-':
        case '.':
        case ',':
        case '\'':
            return 1;
        case '\xC2':
            return rest.starts_with("\u00A0") ? 2 : 0;
        case '\xE2':
            return rest.starts_with("\u2009") || rest.starts_with("\u202F") ? 3 : 0;
        default:
            return 0;
    }
}

// "{opening}{count}{closing}" at the start of a text, the count one to
// kMaskDigits digits: its length (0 when no such text starts it) and its count
// (saturated at the largest value).
constexpr std::size_t kMaskDigits = 20;
struct CountedText {
    std::size_t length = 0;
    std::uint64_t count = 0;
};
CountedText counted_at(std::string_view rest, std::string_view opening, std::string_view closing) {
    if (!rest.starts_with(opening)) return {};
    constexpr auto kLargest = std::numeric_limits<std::uint64_t>::max();
    std::size_t digits = opening.size();
    std::uint64_t count = 0;
    for (; digits < rest.size() && digits - opening.size() < kMaskDigits &&
           is_digit(static_cast<unsigned char>(rest[digits]));
         ++digits) {
        const auto digit = static_cast<std::uint64_t>(rest[digits] - '0');
        count = count > (kLargest - digit) / 10 ? kLargest : count * 10 + digit;
    }
    if (digits == opening.size() || !rest.substr(digits).starts_with(closing)) return {};
    return {digits + closing.size(), count};
}

// The length of the first of `forms` at the start of `rest`; 0 for none.
std::size_t counted_form_length(std::string_view rest, std::span<const cut_markers::Counted> forms) {
    for (const auto& [opening, closing] : forms)
        if (const auto length = counted_at(rest, opening, closing).length) return length;
    return 0;
}

// The masks written in place of a secret, and what each counts: "[secure text,
// 4 chars]" the secrets it covers; "[text withheld, 9 bytes]" and "[4 chars]" a
// text of at most kLongestCountedText bytes.
struct MaskForm {
    cut_markers::Counted shape;
    bool counts_secrets;
};
constexpr MaskForm kMaskForms[] = {{{"[secure text, ", " chars]"}, true},
                                   {{"[text withheld, ", " bytes]"}, false},
                                   {{"[", " chars]"}, false}};
constexpr std::size_t kLongestMask = [] {
    std::size_t longest = 0;
    for (const auto& [shape, counts_secrets] : kMaskForms)
        longest = std::max(longest, shape.opening.size() + kMaskDigits + shape.closing.size());
    return longest;
}();

// The text in a mask's shape that starts at `at` (none: length 0), and the
// largest count the program writes in that form, given the largest for
// "[secure text, N chars]". Looks at most kLongestMask bytes.
struct MaskShape {
    CountedText counted;
    std::uint64_t largest_written = 0;
};
MaskShape mask_shape_at(std::string_view text, std::size_t at, std::size_t secret_chars_limit) {
    for (const auto& [shape, counts_secrets] : kMaskForms)
        if (const auto counted = counted_at(text.substr(at), shape.opening, shape.closing); counted.length)
            return {counted, counts_secrets ? secret_chars_limit : kLongestCountedText};
    return {};
}

// Where the masks the program may have written stand in `text`: a secret found
// inside one (a short "4", or a secret that is a word of the mask) is left
// alone, so masks never nest. Text in a mask's shape whose count the program
// never writes there ("[secure text, 4821 chars]" where the secrets are shorter,
// "[73519284650192837465 chars]") is no mask: a secret in it is masked. Each "["
// is looked at over a bounded distance, so the search is linear.
std::vector<std::pair<std::size_t, std::size_t>> existing_masks(std::string_view text,
                                                                std::size_t secret_chars_limit) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (auto open = text.find('['); open != std::string_view::npos; open = text.find('[', open + 1)) {
        const auto [counted, largest_written] = mask_shape_at(text, open, secret_chars_limit);
        if (counted.length && counted.count <= largest_written)
            spans.emplace_back(open, open + counted.length);
    }
    return spans;
}

// Where a piece of a secret may end (bit kPieceEnds) or start (kPieceStarts):
// the two sides of every cut marker (core/cut_markers.hpp), and the ends a cut
// without one made. Markers are matched over a bounded distance from each byte,
// so this is linear.
constexpr std::uint8_t kPieceEnds = 1, kPieceStarts = 2;

// Whether a byte may begin a cut marker: most bytes of a text begin none, and
// are passed over without a comparison.
const std::array<bool, 256>& marker_starts() {
    static const std::array<bool, 256> starts = [] {
        std::array<bool, 256> table{};
        const auto add = [&](std::string_view marker) {
            table[static_cast<unsigned char>(marker.front())] = true;
        };
        for (const auto ellipsis : cut_markers::kEllipses) add(ellipsis);
        for (const auto& counted : cut_markers::kCounted) add(counted.opening);
        add(cut_markers::kEarlierEntries);
        return table;
    }();
    return starts;
}

// The units of a reading as the text wrote them: an escape a cut split is not
// decoded, so either reading holds it as written.
template <class Spans>
struct AsWritten {
    std::string_view units;
    const Spans& spans;

    bool is(std::size_t i, char c) const {
        return i < units.size() && units[i] == c && spans.end(i) - spans.begin(i) == 1;
    }
    bool is_hex(std::size_t i) const {
        return i < units.size() && hex_digit_value(units[i]) >= 0 && spans.end(i) - spans.begin(i) == 1;
    }
    // Whether the backslash at `i` begins an escape: an even number of backslashes stand before it.
    bool escape_begins(std::size_t i) const {
        if (!is(i, '\\')) return false;
        std::size_t before = 0;
        while (before < i && is(i - 1 - before, '\\')) ++before;
        return before % 2 == 0;
    }
    // Whether "\uXXXX" of a surrogate half (the first: high) begins at `i`.
    bool surrogate_half(std::size_t i, bool high) const {
        if (!escape_begins(i)) return false;
        const auto unit = unicode_escape(units, i);
        return unit && *unit >= (high ? 0xD800u : 0xDC00u) && *unit <= (high ? 0xDBFFu : 0xDFFFu);
    }
};

// Where an escape that a cut split ends the units before `end`: "\", "\u" and
// up to three of its digits, or a surrogate pair's first half, whole or
// followed by its second half split. None when no such escape ends there.
template <class Spans>
std::optional<std::size_t> split_escape_before(const AsWritten<Spans>& written, std::size_t end) {
    std::size_t digits_begin = end;
    while (end - digits_begin < 3 && digits_begin > 0 && written.is_hex(digits_begin - 1)) --digits_begin;
    std::optional<std::size_t> begin;
    if (digits_begin >= 2 && written.is(digits_begin - 1, 'u') && written.escape_begins(digits_begin - 2))
        begin = digits_begin - 2;
    else if (end >= 1 && written.escape_begins(end - 1))
        begin = end - 1;
    const std::size_t first_half_end = begin.value_or(end);
    if (first_half_end >= 6 && written.surrogate_half(first_half_end - 6, true)) begin = first_half_end - 6;
    return begin;
}

// Calls `mark` with each place where the rest of an escape a cut split may end,
// when the units from `start` begin with one: the character after a "\", a "u"
// and four digits or one to four digits of a "\uXXXX" (each perhaps followed by
// the second half of its surrogate pair), or such a second half alone. The cut
// cannot tell how much of an escape it took, so every reading counts.
template <class Spans, class Mark>
void split_escape_ends_after(const AsWritten<Spans>& written, std::size_t start, Mark mark) {
    const auto digits_end = [&](std::size_t end) {
        mark(end);
        if (written.surrogate_half(end, false)) mark(end + 6);
    };
    for (const char escaped : std::string_view("\"\\/bfnrt"))
        if (written.is(start, escaped)) mark(start + 1);
    if (written.is(start, 'u') && written.is_hex(start + 1) && written.is_hex(start + 2) &&
        written.is_hex(start + 3) && written.is_hex(start + 4))
        digits_end(start + 5);
    for (std::size_t at = start; at < start + 4 && written.is_hex(at); ++at) digits_end(at + 1);
    if (written.surrogate_half(start, false)) mark(start + 6);
}

// An escape a cut split is part of the cut: the piece beside it is the piece
// the cut left ("Pw-escape" of "Pw-escape\"tail" cut after its backslash).
template <class Spans>
std::vector<std::uint8_t> cut_edges(std::string_view units, const Spans& spans, CutEnds cut) {
    const auto& starts = marker_starts();
    const AsWritten<Spans> written{units, spans};
    std::vector<std::uint8_t> edges(units.size() + 1, 0);
    const auto piece_ends = [&](std::size_t at) {
        edges[at] |= kPieceEnds;
        if (const auto escape = split_escape_before(written, at)) edges[*escape] |= kPieceEnds;
    };
    const auto piece_starts = [&](std::size_t at) {
        edges[at] |= kPieceStarts;
        split_escape_ends_after(written, at, [&](std::size_t end) { edges[end] |= kPieceStarts; });
    };
    if (cut.start) piece_starts(0);
    if (cut.end) piece_ends(units.size());
    const auto mark = [&](std::size_t begin, std::size_t end) {
        piece_ends(begin);
        piece_starts(end);
    };
    for (std::size_t at = 0; at < units.size(); ++at) {
        if (!starts[static_cast<unsigned char>(units[at])]) continue;
        const auto rest = units.substr(at);
        for (const auto ellipsis : cut_markers::kEllipses) {
            if (!rest.starts_with(ellipsis)) continue;
            mark(at, at + ellipsis.size());
            // A cut marked on a line of its own: "\n...[Output truncated]".
            if (at > 0 && units[at - 1] == '\n') piece_ends(at - 1);
        }
        if (const auto length = counted_form_length(rest, cut_markers::kCounted)) mark(at, at + length);
        if (rest.starts_with(cut_markers::kEarlierEntries)) piece_ends(at);
    }
    return edges;
}

}  // namespace

std::string secure_text_mask(std::size_t bytes) { return fmt::format("[secure text, {} chars]", bytes); }

std::optional<std::string> ungrouped(std::string_view text) {
    std::string characters;
    bool parted = false, digits_only = true;
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (is_letter_or_digit(c)) {
            characters += static_cast<char>(c);
            digits_only = digits_only && is_digit(c);
            ++at;
            continue;
        }
        // One separator, between two groups.
        const std::size_t separator = characters.empty() ? 0 : group_separator_length(text.substr(at));
        at += separator;
        if (!separator || at == text.size() || !is_letter_or_digit(static_cast<unsigned char>(text[at])))
            return std::nullopt;
        parted = true;
    }
    if (!parted || !(digits_only || iban_shaped(characters))) return std::nullopt;
    return characters;
}

std::optional<std::pair<std::size_t, std::size_t>> mask_across(std::string_view text, std::size_t at) {
    const std::size_t from = at > kLongestMask ? at - kLongestMask : 0;
    for (std::size_t open = at; open-- > from;) {
        if (text[open] != '[') continue;
        // Whatever its count: a cut falls before any text in a mask's shape.
        const std::size_t end = open + mask_shape_at(text, open, 0).counted.length;
        if (end > at) return std::pair{open, end};
    }
    return std::nullopt;
}

SecretMask::SecretMask(std::span<const std::string> secrets, std::size_t run_secret_bytes)
    : secret_chars_limit_(run_secret_bytes) {
    struct Ending {
        AhoCorasick::State state;
        std::size_t length;
        bool grouped;
    };
    std::vector<Ending> ending;  // where each secret ends, and what it is
    std::size_t secret_bytes = 0;
    for (const auto& secret : secrets) {
        if (secret.empty()) continue;
        ending.push_back({secrets_.add(secret), secret.size(), found_in_groups(secret)});
        secret_bytes += secret.size();
        if (secret.size() >= kPieceBytes) reversed_long_.add(std::string(secret.rbegin(), secret.rend()));
        if (ending.back().grouped) longest_grouped_secret_ = std::max(longest_grouped_secret_, secret.size());
    }
    secret_chars_limit_ = std::max(secret_chars_limit_, secret_bytes);
    secrets_.link();
    reversed_long_.link();
    ends_.resize(secrets_.size());
    for (const auto& [state, length, grouped] : ending) {
        if (length < kShortSecretBytes)
            ends_[state].short_lengths |= static_cast<std::uint8_t>(1u << length);
        else
            ends_[state].longest_long = static_cast<std::uint32_t>(length);
        if (grouped) ends_[state].longest_grouped = static_cast<std::uint32_t>(length);
    }
    // A state also ends the secrets that end at its fallback, its longest proper suffix.
    for (const auto state : secrets_.by_depth()) {
        const auto& suffix = ends_[secrets_.fallback(state)];
        ends_[state].short_lengths |= suffix.short_lengths;
        if (ends_[state].longest_long == 0) ends_[state].longest_long = suffix.longest_long;
        if (ends_[state].longest_grouped == 0) ends_[state].longest_grouped = suffix.longest_grouped;
    }
}

// One walk forward finds the whole secrets, and at each place a head was cut
// the longest beginning of a secret ending there (the walk's depth); a walk
// backward over the reversed secrets the longest ending of one starting at each
// place a tail was cut.
template <class Spans>
bool SecretMask::find(std::string_view units, const Spans& spans, CutEnds cut, std::vector<Place>& places,
                      std::stop_token stop) const {
    const bool pieces = !reversed_long_.empty();
    const auto edges = pieces ? cut_edges(units, spans, cut) : std::vector<std::uint8_t>{};
    const auto add_piece = [&](std::size_t begin, std::size_t end, Anchor anchor) {
        if (end - begin >= kPieceBytes)
            places.push_back({spans.begin(begin), spans.end(end - 1), end - begin, anchor});
    };
    utf8::WordRule words(units);
    auto state = AhoCorasick::kStart;
    bool tails_cut = false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (i % kStopCheckBytes == 0 && stop.stop_requested()) return false;
        state = secrets_.step(state, static_cast<unsigned char>(units[i]));
        const auto& here = ends_[state];
        const std::size_t end = i + 1;
        // The longest secret ending here covers every shorter one that does.
        std::size_t longest = here.longest_long;
        for (std::size_t length = kShortSecretBytes - 1; length > longest && here.short_lengths; --length)
            if ((here.short_lengths >> length & 1) && stands_alone(words, units.size(), end - length, end)) {
                longest = length;
                break;
            }
        if (longest > 0) places.push_back({spans.begin(end - longest), spans.end(i), longest});
        if (!pieces) continue;
        if (edges[end] & kPieceEnds) add_piece(end - secrets_.depth(state), end, Anchor::end);
        tails_cut = tails_cut || (edges[i] & kPieceStarts);
    }
    if (!tails_cut) return true;
    state = AhoCorasick::kStart;
    for (std::size_t i = units.size(); i-- > 0;) {
        if (i % kStopCheckBytes == 0 && stop.stop_requested()) return false;
        state = reversed_long_.step(state, static_cast<unsigned char>(units[i]));
        if (edges[i] & kPieceStarts) add_piece(i, i + reversed_long_.depth(state), Anchor::begin);
    }
    return true;
}

// A walk over the characters of each number written in groups: a run of
// letters and digits, each parted from the next by nothing or by one separator,
// is fed to the automaton without its separators, and where a secret found in
// groups ends the place runs from the unit of its first character to that of
// its last.
template <class Spans>
bool SecretMask::find_groups(std::string_view units, const Spans& spans, std::vector<Place>& places,
                             std::stop_token stop) const {
    // The units of the run's last characters, a ring.
    std::vector<std::size_t> characters(longest_grouped_secret_);
    bool in_run = false;
    std::size_t next = 0;  // where the ring takes the next character
    auto state = AhoCorasick::kStart;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (i % kStopCheckBytes == 0 && stop.stop_requested()) return false;
        if (is_letter_or_digit(static_cast<unsigned char>(units[i]))) {
            state = secrets_.step(state, static_cast<unsigned char>(units[i]));
            characters[next] = i;
            next = next + 1 == characters.size() ? 0 : next + 1;
            in_run = true;
            if (const std::size_t length = ends_[state].longest_grouped) {
                const std::size_t first = characters[(next + characters.size() - length) % characters.size()];
                // Written without a separator, the walk over the text found it.
                if (i + 1 - first > length) places.push_back({spans.begin(first), spans.end(i), length});
            }
            continue;
        }
        // A run goes on only right after a letter or digit: a separator is passed over whole.
        const std::size_t separator = in_run ? group_separator_length(units.substr(i)) : 0;
        if (separator && i + separator < units.size() &&
            is_letter_or_digit(static_cast<unsigned char>(units[i + separator]))) {
            i += separator - 1;
            continue;
        }
        in_run = false;
        state = AhoCorasick::kStart;
    }
    return true;
}

std::string SecretMask::masked(std::string_view text, std::stop_token stop, CutEnds cut) const {
    if (empty() || text.empty()) return std::string(text);
    const auto withheld = [&] { return fmt::format("[text withheld, {} bytes]", text.size()); };
    std::vector<Place> places;
    const auto find_all = [&](std::string_view units, const auto& spans) {
        return find(units, spans, cut, places, stop) &&
               (longest_grouped_secret_ == 0 || find_groups(units, spans, places, stop));
    };
    if (!find_all(text, RawSpans{})) return withheld();
    if (text.find('\\') != std::string_view::npos) {
        const Decoded spelled = decoded(text);
        if (!find_all(spelled.units, spelled)) return withheld();
    }
    if (places.empty()) return std::string(text);
    // By where they begin, the longest first: one that holds another is met before it.
    std::ranges::sort(places, [](const Place& a, const Place& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
    });
    const auto masks = existing_masks(text, secret_chars_limit_);
    clip_pieces_to_masks(places, masks);
    drop_places_inside_masks(places, masks);
    if (places.empty()) return std::string(text);
    const auto merged = merged_over_masks(text, places, masks);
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

namespace {

// The length of a text as a secret in it is counted: its JSON escapes decoded
// where it has any.
std::size_t length_as_read(std::string_view text) {
    return text.find('\\') == std::string_view::npos ? text.size() : decoded(text).units.size();
}

}  // namespace

// The places in text order, overlapping ones (one secret inside another's
// spelling, two secrets sharing bytes) made one that names the length of all it
// covers, each grown over every mask it touches: a mask is replaced whole or not
// at all, never cut into a piece of a new one. Where overlapping places would
// make one mask name more than the run's secrets together (a secret that
// repeats overlapping itself, "abababab" in "ababababab"), the rest goes under a
// mask of its own beside it: no mask names a count the program would not take
// for its own.
std::vector<SecretMask::Place> SecretMask::merged_over_masks(std::string_view text,
                                                             const std::vector<Place>& places,
                                                             const std::vector<Span>& masks) const {
    std::vector<Place> merged;
    std::size_t covered_end = 0;  // where the bytes of the places merged into the last one end
    std::size_t read = 0;         // their length as read, masks they grew over left out
    std::size_t mask = 0;         // the first mask no place has reached yet
    const auto begin_one = [&](Place place) {
        covered_end = place.end;
        read = length_as_read(text.substr(place.begin, place.end - place.begin));
        while (mask < masks.size() && masks[mask].second <= place.begin) ++mask;
        if (mask < masks.size() && masks[mask].first < place.begin) place.begin = masks[mask].first;
        merged.push_back(place);
    };
    for (const Place& place : places) {
        if (merged.empty() || place.begin >= merged.back().end) {
            begin_one(place);
        } else if (place.end <= covered_end) {
            merged.back().secret_bytes = std::max(merged.back().secret_bytes, place.secret_bytes);
        } else {
            auto& last = merged.back();
            const std::size_t grown =
                read + length_as_read(text.substr(covered_end, place.end - covered_end));
            const std::size_t count = std::max({last.secret_bytes, place.secret_bytes, grown});
            if (count <= secret_chars_limit_) {
                last.end = std::max(last.end, place.end);
                last.secret_bytes = count;
                covered_end = place.end;
                read = grown;
            } else if (place.end > last.end) {
                const std::size_t rest = length_as_read(text.substr(last.end, place.end - last.end));
                begin_one({last.end, place.end, std::min(place.secret_bytes, rest)});
            }
        }
        auto& last = merged.back();
        for (; mask < masks.size() && masks[mask].first < last.end; ++mask)
            last.end = std::max(last.end, masks[mask].second);
    }
    return merged;
}

}  // namespace core
