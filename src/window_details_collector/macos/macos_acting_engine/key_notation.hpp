#pragma once
// The model's key notation ("cmd+shift+t", "enter", "f5") as key presses.
// "cmd" means the system's shortcut modifier: Control on Linux.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/desktop/desktop.hpp"

namespace window_details_collector::macos::macos_acting_engine {

struct KeyPress {
    // A key pressed by its code (with the character it carries, if any)...
    std::optional<std::uint16_t> key_code;
    // ...or, without a code, text: typed character by character when alone, one
    // character when modifiers are held.
    std::string text;
    platform::desktop::Modifiers modifiers;

    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// A combination ("a+b+c": modifiers, then the main key) or a single key. The
// errors are "Unknown modifier: {part}" for a modifier outside the table and
// "Unknown key: {key}" for a main key, or a key alone, that is neither a named
// key nor one character.
core::Result<KeyPress> parse_key_notation(std::string_view key);

// Presses the key on the desktop (the front application receives it).
core::Result<void> press(platform::desktop::Desktop& desktop, const KeyPress& key);

}  // namespace window_details_collector::macos::macos_acting_engine
