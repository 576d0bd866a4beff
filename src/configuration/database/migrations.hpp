#pragma once
// The schema migrations compiled into the program, oldest first.

#include <span>
#include <string>
#include <string_view>

namespace configuration::database {

struct Migration {
    std::string_view name;  // "2024-10-10-232810_add_tables"
    std::string_view up;
    std::string_view down;  // kept for the record; the program never reverts
    // When set, the up script runs only if this column of this table is missing
    // (the version is recorded either way).
    std::string_view only_if_missing_table;
    std::string_view only_if_missing_column;
};

std::span<const Migration> migrations();

// The part of the name before the first underscore, dashes removed.
std::string migration_version(std::string_view name);

}  // namespace configuration::database
