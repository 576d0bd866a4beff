#pragma once
// Parameter lists for "IN (...)": values are always bound, never written into SQL.

#include <cstddef>
#include <string>

namespace repository {

// "?,?,?" for count 3; with `first_index` set, numbered: "?3,?4,?5".
inline std::string placeholders(std::size_t count, std::size_t first_index = 0) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        out += '?';
        if (first_index) out += std::to_string(first_index + i);
    }
    return out;
}

}  // namespace repository
