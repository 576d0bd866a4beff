#pragma once
// The names bash gives variables: a letter or "_", then letters, digits and "_".

#include <algorithm>
#include <cctype>
#include <string_view>

namespace engine::terminal::permissions {

inline bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
inline bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
inline bool is_name(std::string_view text) {
    return !text.empty() && is_name_start(text[0]) && std::ranges::all_of(text, is_name_char);
}

}  // namespace engine::terminal::permissions
