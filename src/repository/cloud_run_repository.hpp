#pragma once
// Runs handed to the cloud service (table `cloud_execution_runs`): written when
// a run is delegated and when it reaches an end; nothing reads them back.

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace SQLite {
class Database;
}

namespace repository::cloud_run_repository {

struct DelegatedRun {
    std::int64_t automation_id = 0;
    std::string proxy_execution_run_id;
    std::optional<std::string> vm_ip;
    std::optional<std::string> hostname;
    std::optional<std::int64_t> parent_local_run_id;
};

// A "running" row started now (local time); returns its id.
core::Result<std::int64_t> insert_cloud_run(SQLite::Database& db, const DelegatedRun& run);

// Marks the row's end now (local time); returns the number of rows changed.
core::Result<int> finish_cloud_run(SQLite::Database& db, std::int64_t id, const std::string& status,
                                   const std::optional<std::string>& completion_message,
                                   const std::optional<std::string>& extracted_data);

}  // namespace repository::cloud_run_repository
