#pragma once
// The A1 grammar of spreadsheet references. A cell is an optional "$", one to
// three letters in either case, an optional "$" and a row number ("B2",
// "$c$10"); a column and a row stand alone the same way ("C", "$3"). A range is
// a cell, or two cells, two columns or two rows joined by ":" ("A1:C3", "A:C",
// "1:3"). Row numbers run from 1 and have at most seven digits.

#include <optional>
#include <string>
#include <string_view>

namespace engine::action_parsing {

bool is_cell_reference(std::string_view text);
bool is_column_reference(std::string_view text);
bool is_row_reference(std::string_view text);
bool is_range_reference(std::string_view text);

struct CopyRange {
    std::string source;
    std::string destination;
};

// "A1:D1", "A1:B2:D1" (a range to a cell), "A1:B2:D1:E2" (a range to a range):
// two to four cells around colons, each trimmed; none for anything else.
std::optional<CopyRange> split_copy_range(std::string_view arguments);

}  // namespace engine::action_parsing
