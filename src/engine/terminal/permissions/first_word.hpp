#pragma once
// The program word of a command line: its first blank-separated word.

#include <string>
#include <string_view>

#include "core/utf8.hpp"

namespace engine::terminal::permissions {

inline std::string first_word(std::string_view text) {
    auto trimmed = core::utf8::trim(text);
    return std::string(trimmed.substr(0, trimmed.find_first_of(" \t\n")));
}

}  // namespace engine::terminal::permissions
