#include "core/text_cut.hpp"

#include <fmt/format.h>

#include "core/cut_markers.hpp"
#include "core/secret_mask.hpp"
#include "core/typed_secrets.hpp"
#include "core/utf8.hpp"

namespace core::text_cut {
namespace {

enum class Unit { bytes, chars };

// The bytes of the longest head of `text` within `limit` units, ending on a
// character boundary.
std::size_t head_within(std::string_view text, std::size_t limit, Unit unit) {
    return (unit == Unit::bytes ? utf8::cut_bytes(text, limit) : utf8::first_chars(text, limit)).size();
}

bool within(std::string_view text, std::size_t limit, Unit unit) {
    return head_within(text, limit, unit) == text.size();
}

// Room for the mask of a piece a cut leaves at its edge, when the mask is longer
// than the piece: "[secure text, N chars]" has at most 32 characters, and a
// piece at least kPieceBytes bytes (2 characters).
constexpr std::size_t kMaskRoom = 32;

// Where a head of at most `room` units ends, and where a tail of at most `room`
// bytes starts: never inside a mask (a head ends before the mask it would
// split, a tail starts after it).
std::size_t head_end(std::string_view shown, std::size_t room, Unit unit) {
    const std::size_t end = head_within(shown, room, unit);
    const auto mask = mask_across(shown, end);
    return mask ? mask->first : end;
}

std::size_t tail_start(std::string_view shown, std::size_t room) {
    const std::size_t start = shown.size() - utf8::tail_bytes(shown, room).size();
    const auto mask = mask_across(shown, start);
    return mask ? mask->second : start;
}

struct Kept {
    std::string text;
    bool cut = false;
};

// `text` cut to `limit` units by `edge` (head_end or tail_start), the run's
// secrets masked first and the piece of one at the cut's own edge too. Where
// that piece's mask would not fit, the cut is made again with room for it.
template <class Edge>
Kept cut_text(std::string_view text, std::size_t limit, Unit unit, CutEnds at, Edge edge) {
    if (within(text, limit, unit)) return {std::string(text)};
    if (!typed_secrets::any()) return {edge(text, limit), true};
    const std::string shown = typed_secrets::masked(text);
    if (within(shown, limit, unit)) return {shown};
    for (const std::size_t room : {limit, limit > kMaskRoom ? limit - kMaskRoom : 0}) {
        std::string kept = typed_secrets::masked_at_cut(edge(shown, room), at);
        if (within(kept, limit, unit)) return {std::move(kept), true};
    }
    // Only a secret holding a mask's own words could still make the masks overrun.
    return {{}, true};
}

Kept head(std::string_view text, std::size_t limit, Unit unit) {
    return cut_text(text, limit, unit, {.end = true}, [unit](std::string_view shown, std::size_t room) {
        return std::string(shown.substr(0, head_end(shown, room, unit)));
    });
}

std::string with_ellipsis(Kept kept) {
    return kept.cut ? std::move(kept.text) + "..." : std::move(kept.text);
}

}  // namespace

std::string head_bytes(std::string_view text, std::size_t max_bytes) {
    return head(text, max_bytes, Unit::bytes).text;
}

std::string head_chars(std::string_view text, std::size_t max_chars) {
    return head(text, max_chars, Unit::chars).text;
}

std::string tail_bytes(std::string_view text, std::size_t max_bytes) {
    return cut_text(text, max_bytes, Unit::bytes, {.start = true},
                    [](std::string_view shown, std::size_t room) {
                        return std::string(shown.substr(tail_start(shown, room)));
                    })
        .text;
}

std::string bytes_with_ellipsis(std::string_view text, std::size_t max_bytes) {
    return with_ellipsis(head(text, max_bytes, Unit::bytes));
}

std::string chars_with_ellipsis(std::string_view text, std::size_t max_chars) {
    return with_ellipsis(head(text, max_chars, Unit::chars));
}

std::string with_middle_dropped(std::string_view first, std::uint64_t dropped, std::string_view last) {
    // The mask knows this marker: the pieces either side of it are masked with the rest.
    const auto& marker = cut_markers::kOutputDropped;
    const std::string text = fmt::format("{}{}{}{}{}", first, marker.opening, dropped, marker.closing, last);
    return typed_secrets::masked(text);
}

std::string echo(std::string_view text, std::size_t max_bytes) { return echo_of(text, text.size(), max_bytes); }

std::string echo_of(std::string_view shown, std::size_t whole_bytes, std::size_t max_bytes) {
    auto kept = head(shown, max_bytes, Unit::bytes);
    if (!kept.cut) return std::move(kept.text);
    return fmt::format("{}... [{} bytes in all]", kept.text, whole_bytes);
}

std::string echo_bytes(std::string_view bytes, std::size_t max_bytes) {
    // Three bytes more than kept: a character crossing the cut is decoded whole, not as U+FFFD.
    std::string prefix = utf8::decode_lossy(bytes.substr(0, max_bytes + 3));
    if (bytes.size() <= max_bytes) return prefix;
    return echo_of(prefix, bytes.size(), max_bytes);
}

}  // namespace core::text_cut
