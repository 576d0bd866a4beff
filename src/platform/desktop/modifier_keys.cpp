#include "platform/desktop/modifier_keys.hpp"

namespace platform::desktop {

std::optional<Modifier> modifier_of_key(std::uint16_t code) {
    switch (code) {
        case key_code::command:
        case key_code::right_command:
            return Modifier::command;
        case key_code::shift:
        case key_code::right_shift:
            return Modifier::shift;
        case key_code::option:
        case key_code::right_option:
            return Modifier::option;
        case key_code::control:
        case key_code::right_control:
            return Modifier::control;
        case key_code::function:
            return Modifier::function;
        default:
            return std::nullopt;
    }
}

}  // namespace platform::desktop
