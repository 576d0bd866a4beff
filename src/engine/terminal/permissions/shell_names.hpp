#pragma once
// The names bash gives variables: a letter or "_", then letters, digits and "_",
// and where an array element's subscript ends.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>

namespace engine::terminal::permissions {

inline bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
inline bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
inline bool is_name(std::string_view text) {
    return !text.empty() && is_name_start(text[0]) && std::ranges::all_of(text, is_name_char);
}

// Where the subscript opened by the "[" at `open` closes, nested brackets
// counted; npos where it does not.
inline std::size_t subscript_end(std::string_view text, std::size_t open) {
    int depth = 0;
    for (std::size_t at = open; at < text.size(); ++at) {
        if (text[at] == '[') ++depth;
        if (text[at] == ']' && --depth == 0) return at;
    }
    return std::string_view::npos;
}

}  // namespace engine::terminal::permissions
