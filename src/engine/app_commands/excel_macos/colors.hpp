#pragma once
// Colour texts of the spreadsheet commands: a name ("red", "lightgrey"), "#F00"
// or "#ff0000", or "255,230,230". Channels are 16-bit, as the application's
// colour lists take them.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine::app_commands::excel_macos {

using RgbColor = std::array<std::uint16_t, 3>;

inline constexpr RgbColor kDefaultFillColor{65535, 65535, 0};  // yellow
inline constexpr RgbColor kDefaultFontColor{0, 0, 0};          // black

// None for a text that is no colour; 8-bit channels v become v × 257, capped.
std::optional<RgbColor> parse_color_to_applescript_rgb(std::string_view text);

}  // namespace engine::app_commands::excel_macos
