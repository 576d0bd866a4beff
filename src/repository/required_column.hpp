#pragma once
// Reading a column by position that must hold a value: SQLiteCpp would quietly
// read NULL as 0 or "", so a NULL here throws and fails the read instead.

namespace SQLite {
class Column;
class Statement;
}  // namespace SQLite

namespace repository {

SQLite::Column required_column(const SQLite::Statement& row, int index);

}  // namespace repository
