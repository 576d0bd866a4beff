/*
 * Turns the colour text of the fill and font commands into 16-bit channels. A case-insensitive
 * name is tried first, then "#" with three or six hex digits, then three comma-separated decimals.
 * Each 8-bit value is scaled by 257 and capped at 65535.
 */
#include "engine/app_commands/excel_macos/colors.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/utf8.hpp"
#include "engine/action_parsing/command_text.hpp"

namespace engine::app_commands::excel_macos {
namespace {

// Name values are already 16-bit. The match uses the lowercased text without trimming, so " red"
// falls through to the list form and fails.
constexpr std::pair<std::string_view, RgbColor> kNamed[] = {
    {"red", {65535, 0, 0}},
    {"green", {0, 65535, 0}},
    {"blue", {0, 0, 65535}},
    {"yellow", {65535, 65535, 0}},
    {"orange", {65535, 42405, 0}},
    {"white", {65535, 65535, 65535}},
    {"black", {0, 0, 0}},
    {"gray", {32768, 32768, 32768}},
    {"grey", {32768, 32768, 32768}},
    {"lightgray", {49152, 49152, 49152}},
    {"lightgrey", {49152, 49152, 49152}},
};

constexpr std::uint64_t kMostChannel = 65535;
constexpr std::uint64_t kScale = 257;

// For example, 255 × 257 = 65535, and a listed 300 caps at 65535. The 64-bit product cannot
// overflow for any 32-bit input.
std::uint16_t scaled(std::uint64_t channel) {
    return static_cast<std::uint16_t>(std::min(channel * kScale, kMostChannel));
}

// Empty text and trailing characters are refused, so "12a" fails in base 10.
std::optional<std::uint32_t> read_number(std::string_view text, int base) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The checks above leave one- or two-digit hex slices, so read_number always yields a value. A
// single digit is multiplied by 17, so "F" becomes 255 and then 65535, making "#F00" red.
std::optional<RgbColor> hex_color(std::string_view digits) {
    if (!std::all_of(digits.begin(), digits.end(), is_hex_digit)) return std::nullopt;
    if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
    const std::size_t width = digits.size() / 3;
    RgbColor color{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto value = *read_number(digits.substr(i * width, width), 16);
        color[i] = scaled(width == 1 ? value * 17 : value);
    }
    return color;
}

// A plus sign and digits only: from_chars alone would take neither "+" nor refuse "-".
std::optional<std::uint32_t> unsigned_decimal(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
    return read_number(text, 10);
}

// Exactly three pieces are required, each trimmed, so "31, 56, 100" is accepted.
std::optional<RgbColor> listed_color(std::string_view text) {
    const auto pieces = action_parsing::split_all(text, ",");
    if (pieces.size() != 3) return std::nullopt;
    RgbColor color{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto value = unsigned_decimal(core::utf8::trim(pieces[i]));
        if (!value) return std::nullopt;
        color[i] = scaled(*value);
    }
    return color;
}

}  // namespace

// The hex test uses the trimmed text. The list form gets the raw text because it trims each piece
// itself.
std::optional<RgbColor> parse_color_to_applescript_rgb(std::string_view text) {
    const auto lowered = core::utf8::to_lower(text);
    for (const auto& [name, color] : kNamed)
        if (lowered == name) return color;
    const auto trimmed = core::utf8::trim(text);
    if (trimmed.starts_with('#')) return hex_color(trimmed.substr(1));
    return listed_color(text);
}

}  // namespace engine::app_commands::excel_macos
