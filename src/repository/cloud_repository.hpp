#pragma once
// The store's side of cloud delegation: the cloud columns of automations and the
// local mirror rows of delegated cloud runs. Times are written in the store's one
// form (local RFC 3339 with offset).

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"

namespace SQLite {
class Database;
}

namespace repository::cloud_repository {

// Rows changed (0 when no automation has the id).
core::Result<int> set_cloud_automation_id(SQLite::Database& db, std::int64_t automation_id,
                                          std::int64_t cloud_automation_id);
core::Result<int> set_execution_target(SQLite::Database& db, std::int64_t automation_id, const std::string& target,
                                       bool save_browser_profile);

struct CloudRunStart {
    std::int64_t automation_id = 0;
    std::string proxy_execution_run_id;
    std::optional<std::string> vm_ip;
    std::optional<std::string> hostname;
    std::optional<std::int64_t> parent_local_run_id;
};

// A mirror row in status 'running'; its id.
core::Result<std::int64_t> insert_cloud_run(SQLite::Database& db, const CloudRunStart& run);

// The final status of a mirror row, with its completion time. The message and
// the extracted data come from the cloud service: the run's typed secrets are
// masked in them (the data's strings, keys and numbers), nothing else changed.
core::Result<void> mark_cloud_run_terminal(SQLite::Database& db, std::int64_t id, const std::string& status,
                                           const std::string& completion_message,
                                           const std::optional<nlohmann::json>& extracted_data);

}  // namespace repository::cloud_repository
