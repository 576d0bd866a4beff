/*
 * Implements the per-type column readers that rows::read picks by member type. Each overload finds
 * the column by name on the statement's current row, applies the Nulls rule for members that are
 * not optional, and converts the stored value. Optional members go through read_nullable, where
 * NULL reads as none whatever the Nulls argument says. The list reader builds on the optional-text
 * reader and then parses the text as JSON.
 */
#include "repository/rows.hpp"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/json_parse.hpp"
#include "repository/required_column.hpp"

namespace repository::rows {
namespace {

// The column by name; a NULL is refused when `nulls` says so.
SQLite::Column column(const SQLite::Statement& row, const char* name, Nulls nulls) {
    // With Nulls::refused the column is fetched by index through required_column, which does the
    // NULL check. Both getColumnIndex and getColumn(name) throw for an unknown name, so a missing
    // column throws in either branch.
    if (nulls == Nulls::refused) return required_column(row, row.getColumnIndex(name));
    return row.getColumn(name);
}

// Shared by the optional overloads: a NULL resets the optional, and any other value is converted
// by `get`. The Nulls argument plays no part here.
template <class T, class Get>
void read_nullable(const SQLite::Statement& row, const char* name, std::optional<T>& value, Get get) {
    auto stored = row.getColumn(name);
    if (stored.isNull()) value.reset();
    else value = get(stored);
}

}  // namespace

// A linear scan of the result's column names with an exact, case-sensitive match. rows::read calls
// it only for fields marked column_added_later.
bool has_column(const SQLite::Statement& row, const char* name) {
    for (int i = 0; i < row.getColumnCount(); ++i)
        if (std::strcmp(row.getColumnName(i), name) == 0) return true;
    return false;
}

void read_column(const SQLite::Statement& row, const char* name, Nulls nulls, std::string& value) {
    value = column(row, name, nulls).getString();
}

void read_column(const SQLite::Statement& row, const char* name, Nulls, std::optional<std::string>& value) {
    read_nullable(row, name, value, [](const SQLite::Column& stored) { return stored.getString(); });
}

void read_column(const SQLite::Statement& row, const char* name, Nulls nulls, std::int64_t& value) {
    value = column(row, name, nulls).getInt64();
}

void read_column(const SQLite::Statement& row, const char* name, Nulls, std::optional<std::int64_t>& value) {
    read_nullable(row, name, value, [](const SQLite::Column& stored) { return stored.getInt64(); });
}

void read_column(const SQLite::Statement& row, const char* name, Nulls nulls, std::int32_t& value) {
    value = column(row, name, nulls).getInt();
}

// Reads the value as 64 bits so the range check sees it whole. For example, -1 or 4294967296
// (2^32) throws instead of being narrowed. A NULL can get here only under Nulls::as_empty, and it
// reads as 0.
void read_column(const SQLite::Statement& row, const char* name, Nulls nulls, std::uint32_t& value) {
    const auto stored = column(row, name, nulls);
    if (stored.isNull()) {
        value = 0;
        return;
    }
    // A text or real value is refused even when it holds digits.
    if (!stored.isInteger())
        throw std::runtime_error(
            fmt::format("Invalid column type at index: {}, name: {}", row.getColumnIndex(name), name));
    const std::int64_t number = stored.getInt64();
    if (number < 0 || number > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error(fmt::format("Integral value out of range at column {}: {}", name, number));
    value = static_cast<std::uint32_t>(number);
}

// Any non-zero integer reads as true. Under Nulls::as_empty a NULL reads as 0, and so as false.
void read_column(const SQLite::Statement& row, const char* name, Nulls nulls, bool& value) {
    value = column(row, name, nulls).getInt64() != 0;
}

// Starts from none so that every early return leaves none: a NULL text, a text that is not JSON,
// or JSON that is not an array. For example, ["a", 3, "b"] gives {"a", "b"}, and [] gives an empty
// list rather than none.
void read_column(const SQLite::Statement& row, const char* name, Nulls nulls,
                 std::optional<std::vector<std::string>>& value) {
    value.reset();
    std::optional<std::string> stored;
    read_column(row, name, nulls, stored);
    if (!stored) return;
    auto list = core::json_parse::parse_or_discarded(*stored);
    if (!list.is_array()) return;
    value.emplace();
    for (const auto& item : list)
        if (item.is_string()) value->push_back(item.get<std::string>());
}

}  // namespace repository::rows
