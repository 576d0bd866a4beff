/*
 * Checks spreadsheet references against the A1 grammar by consuming text from the front.
 * take_column and take_row each eat an optional "$" and a bounded run of letters or digits, and a
 * check passes only if nothing is left after them. is_range_reference and split_copy_range first
 * cut at ":" with the command_text helpers, then check each piece.
 */
#include "engine/action_parsing/cell_reference.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "core/utf8.hpp"
#include "engine/action_parsing/command_text.hpp"

namespace engine::action_parsing {
namespace {

constexpr std::size_t kMostColumnLetters = 3;
constexpr std::size_t kMostRowDigits = 7;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Consumes an optional "$" and then between one and `most` characters that
// `accepts`; false when none were there.
template <class Accepts>
bool take(std::string_view& text, Accepts accepts, std::size_t most) {
    if (text.starts_with('$')) text.remove_prefix(1);
    std::size_t n = 0;
    while (n < text.size() && n < most && accepts(text[n])) ++n;
    // A lone "$" or no matching character fails; the "$" may already be consumed, but a failed
    // check discards the view.
    if (n == 0) return false;
    text.remove_prefix(n);
    return true;
}

bool take_column(std::string_view& text) { return take(text, is_letter, kMostColumnLetters); }

bool take_row(std::string_view& text) {
    const auto rest = text.starts_with('$') ? text.substr(1) : text;
    // Only the first digit is tested, which rules out row 0 and leading zeros such as "A01".
    if (rest.starts_with('0')) return false;
    return take(text, is_digit, kMostRowDigits);
}

}  // namespace

// "$c$10": the column step eats "$c", the row step "$10", and nothing is left. "ABCD1" fails,
// since the column stops at three letters and the row step then meets "D".
bool is_cell_reference(std::string_view text) { return take_column(text) && take_row(text) && text.empty(); }

bool is_column_reference(std::string_view text) { return take_column(text) && text.empty(); }

bool is_row_reference(std::string_view text) { return take_row(text) && text.empty(); }

bool is_range_reference(std::string_view text) {
    const auto parts = split_first(text, ":");
    // Without a colon only a single cell counts as a range; a lone "C" or "3" does not.
    if (!parts) return is_cell_reference(text);
    // Both sides must be of one kind: "A:C" and "1:3" pass, "A1:C" fails all three.
    for (auto same_kind : {is_cell_reference, is_column_reference, is_row_reference})
        if (same_kind(parts->before) && same_kind(parts->after)) return true;
    return false;
}

std::optional<CopyRange> split_copy_range(std::string_view arguments) {
    auto pieces = split_all(arguments, ":");
    // Trimming each piece lets "A1 : D1" pass as "A1" and "D1".
    for (auto& piece : pieces) piece = core::utf8::trim(piece);
    if (pieces.size() < 2 || pieces.size() > 4 ||
        !std::all_of(pieces.begin(), pieces.end(), is_cell_reference))
        return std::nullopt;
    // Two pieces give a one-cell source; three or four give a two-cell source. "A1:B2:D1" becomes
    // "A1:B2" to "D1", and "A1:B2:D1:E2" becomes "A1:B2" to "D1:E2".
    const auto source_pieces = static_cast<std::ptrdiff_t>(pieces.size() == 2 ? 1 : 2);
    const auto split = pieces.begin() + source_pieces;
    return CopyRange{fmt::format("{}", fmt::join(pieces.begin(), split, ":")),
                     fmt::format("{}", fmt::join(split, pieces.end(), ":"))};
}

}  // namespace engine::action_parsing
