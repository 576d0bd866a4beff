/*
 * Fetches a column by index and throws std::runtime_error, naming the index and column, when its
 * value is NULL.
 */
#include "repository/required_column.hpp"

#include <stdexcept>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

namespace repository {

SQLite::Column required_column(const SQLite::Statement& row, int index) {
    auto column = row.getColumn(index);
    if (column.isNull())
        throw std::runtime_error(
            fmt::format("Invalid column type Null at index: {}, name: {}", index, column.getName()));
    return column;
}

}  // namespace repository
