#include "context/built_in_context.hpp"

#include <array>
#include <cstdint>

namespace context {
namespace {

constexpr unsigned kIconSize = 16;

// A 16 x 16 opaque mark: a light "V" on the product's blue.
platform::shell::Icon default_icon() {
    constexpr std::array<std::uint8_t, 4> background{0x1f, 0x4e, 0x9c, 0xff};
    constexpr std::array<std::uint8_t, 4> mark{0xf2, 0xf5, 0xfb, 0xff};
    platform::shell::Icon icon{.width = kIconSize, .height = kIconSize, .rgba = {}};
    icon.rgba.reserve(kIconSize * kIconSize * 4);
    for (unsigned y = 0; y < kIconSize; ++y) {
        for (unsigned x = 0; x < kIconSize; ++x) {
            // Two strokes meeting at the bottom middle, between rows 3 and 12.
            bool in_rows = y >= 3 && y <= 12;
            unsigned inset = (y - 3) / 2;
            bool on_stroke = in_rows && (x == 3 + inset || x == 12 - inset);
            const auto& px = on_stroke ? mark : background;
            icon.rgba.insert(icon.rgba.end(), px.begin(), px.end());
        }
    }
    return icon;
}

platform::shell::WindowConfig main_window() {
    return {
        .label = kMainWindowLabel,
        .url = "index.html",
        .title = "Vestrel",
        .width = 1200,
        .height = 720,
        .min_width = 800,
        .min_height = 600,
    };
}

}  // namespace

const Context& built_in_context() {
    static const Context context{
        .product_name = "Vestrel",
        .version = "0.0.1",
        .identifier = "com.vestrel.dev",
        .windows = {main_window()},
        .default_window_icon = default_icon(),
    };
    return context;
}

}  // namespace context
