#pragma once
// The processed form of a recording: its activity rows turned, once, into a
// numbered list of the user's meaningful actions (automation_logs), and the two
// readings of that list, a summary of readable steps and a replay script for a
// model. The caller holds the connection lock.

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "entity/automation_log.hpp"

namespace SQLite {
class Database;
}

namespace repository::automation_log_repository {

// Splits every row's action lines, classifies and scores each, drops repeats
// (clicks and typing into text fields are always kept) and writes the rest with
// sequence numbers 0, 1, 2, ... in one transaction. An automation that has
// entries already is left alone. Returns the number of entries it has now.
core::Result<std::int64_t> process_activity_logs_for_automation(SQLite::Database& db, std::int64_t automation_id);

// The automation's entries by sequence number.
core::Result<std::vector<entity::automation_log::AutomationLog>> get_automation_logs(SQLite::Database& db,
                                                                                     std::int64_t automation_id);

// Readable steps; an automation never processed is processed first. Errors:
// "Query returned no rows" for a missing automation or one without entries,
// "Invalid timestamp format" when the first or last entry's time cannot be read.
core::Result<entity::automation_log::AutomationSummary> generate_automation_summary(SQLite::Database& db,
                                                                                    std::int64_t automation_id);

// The pseudo-script of the entries, one line per entry; fails with "Query
// returned no rows" when there are none (nothing is processed here).
core::Result<std::string> generate_llm_script(SQLite::Database& db, std::int64_t automation_id);

}  // namespace repository::automation_log_repository
