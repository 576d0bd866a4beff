#pragma once
// Case folding of ASCII letters only, for keyword tests on model replies: every
// other byte stays as it is, so byte offsets in the folded text are offsets in
// the original too (full Unicode case mapping can change a text's length).

#include <string>
#include <string_view>

namespace core::ascii_case {

inline std::string to_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

inline std::string to_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace core::ascii_case
