#pragma once
// Reads the current row of a query into a record, by column name, as the
// record's field list (entity/record_fields.hpp) says; shared by the repositories.
//
//   while (query.executeStep()) runs.push_back(rows::read<AutomationExecutionRun>(query));

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "entity/record_fields.hpp"

namespace SQLite {
class Statement;
}

namespace repository::rows {

// What a NULL reads as in a column whose member is not optional (an optional
// member reads NULL as none either way).
enum class Nulls {
    as_empty,  // the empty text, 0 or false
    refused,   // throws "Invalid column type Null at index: {i}, name: {name}"
};

bool has_column(const SQLite::Statement& row, const char* name);

// One column into a member of the type it names; a column missing from the row throws.
void read_column(const SQLite::Statement& row, const char* name, Nulls nulls, std::string& value);
void read_column(const SQLite::Statement& row, const char* name, Nulls nulls, std::optional<std::string>& value);
void read_column(const SQLite::Statement& row, const char* name, Nulls nulls, std::int64_t& value);
void read_column(const SQLite::Statement& row, const char* name, Nulls nulls, std::optional<std::int64_t>& value);
void read_column(const SQLite::Statement& row, const char* name, Nulls nulls, std::int32_t& value);
// A counter: an integer from 0 to 2^32 - 1; any other value throws.
void read_column(const SQLite::Statement& row, const char* name, Nulls nulls, std::uint32_t& value);
void read_column(const SQLite::Statement& row, const char* name, Nulls nulls, bool& value);
// A list of texts stored as its JSON text; a NULL or unreadable text gives none
// and entries that are not texts are left out.
void read_column(const SQLite::Statement& row, const char* name, Nulls nulls,
                 std::optional<std::vector<std::string>>& value);

template <class Value>
void read_field(const SQLite::Statement& row, const char* name, Nulls nulls, entity::record_fields::AsIs,
                Value& value) {
    read_column(row, name, nulls, value);
}

template <class Enum>
void read_field(const SQLite::Statement& row, const char* name, Nulls nulls,
                entity::record_fields::EnumText<Enum> codec, Enum& value) {
    std::string text;
    read_column(row, name, nulls, text);
    value = codec.from_text(text);
}

// The record of the current row. A column added to the table later may be
// missing from older files: its member keeps its default.
template <entity::record_fields::WithFields Record>
Record read(const SQLite::Statement& row, Nulls nulls = Nulls::as_empty) {
    Record record;
    entity::record_fields::for_each_field<Record>([&](const auto& field) {
        if (field.column_added_later && !has_column(row, field.name)) return;
        read_field(row, field.name, nulls, field.codec, entity::record_fields::member_of(record, field.access));
    });
    return record;
}

}  // namespace repository::rows
