#pragma once
// Opens the store: the file "vestrelworkflows.sqlite" in the application data
// folder, brought up to date by the migrations before anything else uses it.

#include <filesystem>
#include <memory>
#include <optional>

#include "core/result.hpp"

namespace SQLite {
class Database;
}

namespace configuration::database {

inline constexpr const char* database_file_name = "vestrelworkflows.sqlite";

// Opens a connection the way every connection to the store is opened:
// read-write, create, URI names, no SQLite-level mutex, foreign keys on and a
// 5000 ms busy timeout. The file is created with mode 0600 when missing and
// tightened to 0600 when it exists; a symbolic link in its place (or in place
// of a journal file) is refused, while its folder may be reached through links.
core::Result<std::unique_ptr<SQLite::Database>> open_connection(const std::filesystem::path& file);

// `app_data_dir` is what the shell's path resolver reports (none when it cannot
// name one). Creates the folder (mode 0700), opens and probes the file, runs the
// pending migrations on a separate connection and returns the main connection.
// The error is the whole start-up message:
//   "The app data directory should exist."
//   "The app data directory <folder> is read-only" (it exists but takes no writes)
//   "The app data directory should be created.: <reason>"
//   "Database initialization failed!: <SQLite error>"
//   "Error connecting to database: <reason>"
//   "Database migration failed: <SQLite error>"
core::Result<std::unique_ptr<SQLite::Database>> initialize_database(
    const std::optional<std::filesystem::path>& app_data_dir);

}  // namespace configuration::database
