#pragma once
// Every occurrence of a marker in a text replaced by a value, for prompt texts
// that name the same value several times.

#include <string>
#include <string_view>

namespace core {

inline std::string replace_all(std::string_view text, std::string_view marker, std::string_view value) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(marker, from)) != text.npos; from = at + marker.size()) {
        out.append(text.substr(from, at - from));
        out.append(value);
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace core
