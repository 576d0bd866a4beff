#pragma once
// Synthetic and observed key events. Key codes are macOS virtual key codes (the
// position of the key on a US layout) on every backend; a backend maps them to
// its own key symbols.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::desktop {

enum class Modifier : std::uint8_t {
    command = 1,
    shift = 2,
    option = 4,
    control = 8,
    function = 16,
};

struct Modifiers {
    std::uint8_t bits = 0;

    Modifiers& add(Modifier m) {
        bits |= static_cast<std::uint8_t>(m);
        return *this;
    }
    bool has(Modifier m) const { return bits & static_cast<std::uint8_t>(m); }
    bool empty() const { return bits == 0; }
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// "command+shift", in the enum's order; empty text for none.
std::string to_text(Modifiers modifiers);

// The modifier of the system's standard shortcuts (copy, paste, new tab):
// Command on macOS, Control on Linux.
#ifdef __APPLE__
inline constexpr Modifier primary_modifier = Modifier::command;
#else
inline constexpr Modifier primary_modifier = Modifier::control;
#endif

// One key going down or up. Either a key code, or a character of Unicode text
// (key code 0 then carries no meaning), or both for a character key.
struct KeyEvent {
    bool down = true;
    std::uint16_t key_code = 0;
    // UTF-8 text of one character when the event types a character.
    std::string text;
    Modifiers modifiers;
};

// A key seen by the global key hook.
struct KeyHookEvent {
    bool press = true;
    std::uint16_t key_code = 0;
};

namespace key_code {
inline constexpr std::uint16_t a = 0, s = 1, d = 2, f = 3, h = 4, g = 5, z = 6, x = 7, c = 8, v = 9;
inline constexpr std::uint16_t return_key = 36, tab = 48, space = 49, delete_key = 51, escape = 53;
inline constexpr std::uint16_t left_arrow = 123, right_arrow = 124, down_arrow = 125, up_arrow = 126;
}  // namespace key_code

// The key code of a character on a US layout (lower-case letters, digits and
// the unshifted punctuation keys); none for any other character.
std::optional<std::uint16_t> key_code_for_character(std::string_view character);

}  // namespace platform::desktop
