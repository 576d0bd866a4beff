/*
 * Turns an automation's recorded activity rows into its automation_logs entries and reads them
 * back. Processing first counts existing entries and stops if there are any, so it happens once
 * per automation. Otherwise it loads the activity rows, and entries_of splits each row's
 * detected_actions into lines, parses them and drops repeats by repeat_key while keeping clicks
 * and text entry. The kept entries are inserted one statement each inside one transaction, and
 * get_automation_logs returns them by sequence number.
 */
#include "repository/automation_log_repository/automation_log_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <set>

#include "core/log.hpp"
#include "core/time.hpp"
#include "repository/activity_log_repository.hpp"
#include "repository/automation_log_repository/action_line.hpp"
#include "repository/rows.hpp"
#include "repository/sql_params.hpp"
#include "repository/sql_result.hpp"
#include "repository/transaction.hpp"

namespace repository::automation_log_repository {
namespace {

using entity::activity_item::ActivityItem;
using entity::automation_log::AutomationLog;

const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::repository::automation_log_repository");
    return log;
}

// An unreadable timestamp falls back to the current time instead of failing the row, so that entry
// then carries the processing time.
std::string local_time_of(std::string_view timestamp) {
    const auto instant = core::time::parse(timestamp);
    return core::time::to_rfc3339_local(instant ? *instant : core::time::now());
}

// The action lines of a row; a trailing carriage return is dropped and blank
// lines are passed over.
std::vector<std::string_view> action_lines(std::string_view text) {
    // The views point into `text`, so the row's detected_actions must outlive the result;
    // whitespace-only lines are skipped, and text ending in a newline yields no extra line.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.find_first_not_of(" \t\r\v\f") != std::string_view::npos) lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<AutomationLog> entries_of(const std::vector<ActivityItem>& rows, std::int64_t automation_id) {
    std::vector<AutomationLog> entries;
    std::set<std::string> seen;
    for (const auto& row : rows) {
        // Rows with no actions, or only "/", contribute nothing.
        if (row.detected_actions.empty() || row.detected_actions == "/") continue;
        for (const auto line : action_lines(row.detected_actions)) {
            ActionLine parsed = parse_action_line(line);
            const bool always_kept = parsed.action_type == "Click" || is_text_entry(parsed.action_type, parsed.role);
            // The key is recorded even for kept lines, and `seen` spans all rows of the
            // automation; the window title is part of it, so the same action in another window is
            // fresh.
            const bool fresh = seen.insert(repeat_key(parsed, row.window_title)).second;
            // Two identical FocusChanged lines in one window keep only the first; two identical
            // clicks both stay.
            if (!fresh && !always_kept) continue;
            // sequence_number is the index among kept entries, so numbers run 0, 1, 2 with no gaps
            // from dropped lines; the int score is untouched by the string moves above it.
            entries.push_back(AutomationLog{
                .automation_id = automation_id,
                .timestamp = local_time_of(row.timestamp),
                .action_type = std::move(parsed.action_type),
                .element_role = std::move(parsed.role),
                .element_value = std::move(parsed.value),
                .element_description = std::move(parsed.description),
                .window_title = row.window_title,
                .window_app_name = row.window_app_name,
                .importance_score = parsed.importance_score,
                .raw_event_data = std::string(line),
                .sequence_number = static_cast<std::int32_t>(entries.size()),
            });
        }
    }
    return entries;
}

// A new statement is prepared for each entry.
void insert_entry(SQLite::Database& db, const AutomationLog& entry) {
    SQLite::Statement insert(db,
                             "INSERT INTO automation_logs\n"
                             "        (automation_id, timestamp, action_type, element_role, element_value, "
                             "element_description,\n"
                             "         window_title, window_app_name, importance_score, raw_event_data, "
                             "sequence_number)\n"
                             "         VALUES (:automation_id, :timestamp, :action_type, :element_role, "
                             ":element_value, :element_description, :window_title, :window_app_name, "
                             ":importance_score, :raw_event_data, :sequence_number)");
    bind_fields(insert, entry);
    insert.exec();
}

}  // namespace

core::Result<std::int64_t> process_activity_logs_for_automation(SQLite::Database& db, std::int64_t automation_id) {
    const auto existing = TRY(guarded([&] {
        SQLite::Statement count(db, "SELECT COUNT(*) FROM automation_logs WHERE automation_id = ?");
        count.bind(1, automation_id);
        count.executeStep();
        return count.getColumn(0).getInt64();
    }));
    // The count alone decides whether this automation was processed already.
    if (existing > 0) {
        logger()->info("Skipping processing - {} filtered logs already exist for automation {}", existing,
                       automation_id);
        // Returns the existing count without reading activity rows, so later activity never joins
        // processed entries.
        return existing;
    }
    const auto rows = TRY(activity_log_repository::get_activity_logs_by_automation_id(db, automation_id));
    logger()->info("Processing {} raw activity logs for automation {}", rows.size(), automation_id);
    // Parsing happens before the transaction opens, so only the inserts run inside it.
    const auto entries = entries_of(rows, automation_id);
    logger()->info("Filtered {} events down to {} important actions", rows.size(), entries.size());
    // With no kept entries nothing is written and 0 is returned, and the next call processes the
    // automation again because its count stays 0.
    return in_transaction(db, [&]() -> core::Result<std::int64_t> {
        for (const auto& entry : entries) insert_entry(db, entry);
        return static_cast<std::int64_t>(entries.size());
    });
}

core::Result<std::vector<AutomationLog>> get_automation_logs(SQLite::Database& db, std::int64_t automation_id) {
    return guarded([&] {
        SQLite::Statement query(db,
                                "SELECT * FROM automation_logs \n"
                                "         WHERE automation_id = ? \n"
                                "         ORDER BY sequence_number ASC");
        query.bind(1, automation_id);
        std::vector<AutomationLog> entries;
        while (query.executeStep()) entries.push_back(rows::read<AutomationLog>(query, rows::Nulls::refused));
        return entries;
    });
}

}  // namespace repository::automation_log_repository
