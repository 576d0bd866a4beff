#pragma once
// The program word of a command line: its first blank-separated word.

#include <string>
#include <string_view>

#include "core/utf8.hpp"

namespace engine::terminal::permissions {

// Only the word is trimmed at its end, not the whole text: a long line costs
// no more than its first word.
inline std::string first_word(std::string_view text) {
    const auto started = core::utf8::trim_start(text);
    return std::string(core::utf8::trim(started.substr(0, started.find_first_of(" \t\n"))));
}

}  // namespace engine::terminal::permissions
