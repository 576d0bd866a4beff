#pragma once
// Every working-memory note saved during a run, kept in full.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace SQLite {
class Database;
}

namespace repository::run_memory_repository {

core::Result<std::int64_t> insert_entry(SQLite::Database& db, std::int64_t execution_run_id,
                                        std::string_view content);

// The run's notes, oldest first, joined with "\n---\n"; empty when there are none.
core::Result<std::string> get_concatenated_oldest_first(SQLite::Database& db, std::int64_t execution_run_id);

}  // namespace repository::run_memory_repository
