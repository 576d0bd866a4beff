#pragma once
// Statement parameters: values are always bound, never written into SQL text.

#include <cstddef>
#include <optional>
#include <string>

#include <SQLiteCpp/Statement.h>

namespace repository {

// "?,?,?" for count 3, for "IN (...)"; with `first_index` set, numbered: "?3,?4,?5".
inline std::string placeholders(std::size_t count, std::size_t first_index = 0) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        out += '?';
        if (first_index) out += std::to_string(first_index + i);
    }
    return out;
}

// Binds the text, or NULL when there is none.
inline void bind_optional(SQLite::Statement& statement, int index, const std::optional<std::string>& value) {
    if (value) statement.bind(index, *value);
    else statement.bind(index);
}

}  // namespace repository
