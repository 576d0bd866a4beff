/*
 * Answers whether a sender is on a comma-separated allow-list. Both public checks walk the list
 * with any_piece, which trims each piece, skips empty ones and stops at the first match.
 * admits_number reads each piece with signed_decimal, and admits_text compares the raw piece. An
 * unreadable number becomes nullopt, and nullopt never equals a sender.
 */
#include "engine/chat_bot/allowed_users.hpp"

#include <charconv>
#include <cstdint>
#include <optional>

#include "core/utf8.hpp"

namespace engine::chat_bot {

namespace {

// Calls `matches` on each trimmed, non-empty piece until it says yes.
template <class Matches>
bool any_piece(std::string_view list, Matches matches) {
    // Takes one piece per pass. The last piece has no comma, so find gives npos and substr(0,
    // npos) takes the rest: " 12, ,x" yields "12", then "" (skipped), then "x".
    while (true) {
        const auto comma = list.find(',');
        const auto piece = core::utf8::trim(list.substr(0, comma));
        if (!piece.empty() && matches(piece)) return true;
        if (comma == std::string_view::npos) return false;
        list.remove_prefix(comma + 1);
    }
}

std::optional<std::int64_t> signed_decimal(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) text.remove_prefix(1);
    // After dropping one sign, only digits may remain, so "", "-", "1.5", "--3" and "+-4" are all
    // rejected.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // Parsed without its sign, so that -9223372036854775808 is read too.
    std::uint64_t magnitude = 0;
    // from_chars fails when the digits overflow 64 unsigned bits.
    if (std::from_chars(text.data(), text.data() + text.size(), magnitude).ec != std::errc()) return std::nullopt;
    if (negative) {
        // 2^63 is the magnitude of INT64_MIN, the one negative value whose magnitude exceeds
        // INT64_MAX.
        constexpr auto kLargestNegative = std::uint64_t{1} << 63;
        if (magnitude > kLargestNegative) return std::nullopt;
        // Negation wraps in unsigned arithmetic: "-5" gives 2^64-5, which converts to -5, and 2^63
        // converts to INT64_MIN.
        return static_cast<std::int64_t>(0 - magnitude);
    }
    // "9223372036854775808" is read as a magnitude but rejected here without a minus sign.
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

}  // namespace

bool admits_number(std::string_view list, std::int64_t sender) {
    return any_piece(list, [&](std::string_view piece) { return signed_decimal(piece) == sender; });
}

bool admits_text(std::string_view list, std::string_view sender) {
    return any_piece(list, [&](std::string_view piece) { return piece == sender; });
}

}  // namespace engine::chat_bot
