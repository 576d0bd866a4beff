#pragma once
// The modifier keys as keys of their own: a key hook sees each go down and up
// by its key code, left and right apart (macOS virtual key codes).

#include <cstdint>
#include <optional>

#include "platform/desktop/keys.hpp"

namespace platform::desktop {

namespace key_code {
inline constexpr std::uint16_t right_command = 54, command = 55, shift = 56, caps_lock = 57, option = 58,
                               control = 59, right_shift = 60, right_option = 61, right_control = 62,
                               function = 63;
}  // namespace key_code

// The modifier a modifier key holds down (right Option included); none for other keys.
std::optional<Modifier> modifier_of_key(std::uint16_t key_code);

}  // namespace platform::desktop
