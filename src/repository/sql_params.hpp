#pragma once
// Statement parameters: values are always bound, never written into SQL text.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <SQLiteCpp/Statement.h>

#include "entity/record_fields.hpp"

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

inline void bind_value(SQLite::Statement& statement, int index, const std::string& value) {
    statement.bind(index, value);
}

// Flags as 1 or 0; other integers as the 64-bit integers of the store.
template <std::integral T>
void bind_value(SQLite::Statement& statement, int index, T value) {
    if constexpr (std::same_as<T, bool>) statement.bind(index, value ? 1 : 0);
    else statement.bind(index, static_cast<std::int64_t>(value));
}

// The value, or NULL when there is none.
template <class T>
void bind_value(SQLite::Statement& statement, int index, const std::optional<T>& value) {
    if (value) bind_value(statement, index, *value);
    else statement.bind(index);
}

// The index of the parameter named `name` in any of SQLite's forms (":name",
// "@name", "$name"); 0 when the statement has none.
inline int parameter_index(const SQLite::Statement& statement, const char* name) {
    for (const char prefix : {':', '@', '$'})
        if (const int index = statement.getIndex((prefix + std::string(name)).c_str())) return index;
    return 0;
}

// Binds each field of `record` to the parameter named after it. A statement
// that writes part of a record names only those fields; the others are not bound.
//
//   SQLite::Statement update(db, "UPDATE permissions SET allow = :allow WHERE app_path = :app_path");
//   bind_fields(update, Permission{.app_path = path, .allow = true});
template <entity::record_fields::WithFields Record>
void bind_fields(SQLite::Statement& statement, const Record& record) {
    entity::record_fields::for_each_field<Record>([&](const auto& field) {
        if (const int index = parameter_index(statement, field.name))
            bind_value(statement, index, entity::record_fields::member_of(record, field.access));
    });
}

}  // namespace repository
