#pragma once
// Cell entry: many cells filled by one constant script that reads (kind, cell,
// value) triples from its arguments. Kinds: "empty", "formula", "number" (a
// plain decimal, written unquoted), "text".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/script/script.hpp"

namespace engine::app_commands::excel_macos {

struct CellValue {
    std::string cell;
    std::string value;
};

// A JSON object (members in byte order of their names, so A10 before A2) or
// cell:value pairs joined by ":::" or "|||"; pairs without a colon are skipped.
// Errors: "Failed to parse JSON cell data: {}", "JSON cell data must be an
// object like {\"A1\": \"value\", ...}".
core::Result<std::vector<CellValue>> read_cell_data(std::string_view cell_data);

// A plain decimal ("3.0", "-1e3", "007") in the form the application reads:
// whole numbers below 10^15 without a decimal point, others in the shortest
// plain decimal form. None for anything else (including inf, nan and hex).
std::optional<std::string> plain_number(std::string_view text);

// The script's arguments: three per cell, in order. Error: "Invalid cell
// reference in cell data: '{}'".
core::Result<std::vector<std::string>> cell_entry_arguments(const std::vector<CellValue>& cells);

// "Entered data into {} cells", then a line feed and the workbook summary when
// there is one. Errors: those above, "No cell data to enter", "Failed to enter
// Excel data: {}" with the script layer's error.
core::Result<std::string> enter_cell_data(platform::script::ScriptRunner& scripts,
                                          std::string_view cell_data);

}  // namespace engine::app_commands::excel_macos
