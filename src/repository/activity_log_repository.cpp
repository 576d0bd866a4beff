#include "repository/activity_log_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "repository/rows.hpp"
#include "repository/sql_params.hpp"
#include "repository/sql_result.hpp"

namespace repository::activity_log_repository {
namespace {

using entity::activity_item::ActivityItem;

std::vector<ActivityItem> read_all(SQLite::Statement& query) {
    std::vector<ActivityItem> items;
    while (query.executeStep()) items.push_back(rows::read<ActivityItem>(query, rows::Nulls::refused));
    return items;
}

}  // namespace

core::Result<std::vector<ActivityItem>> get_all_activity_logs(SQLite::Database& db) {
    return guarded([&] {
        SQLite::Statement query(db,
                                "SELECT * FROM activity_logs\n"
                                "    WHERE strftime('%Y-%m-%d', timestamp) = date('now')");
        return read_all(query);
    });
}

core::Result<int> save_activity_item(SQLite::Database& db, const ActivityItem& item) {
    return guarded([&] {
        SQLite::Statement insert(
            db,
            "INSERT INTO activity_logs (timestamp, user_id, ocr_text, window_title, window_app_name, os_details,\n"
            "    similarity_percentage_to_previous_ocr_text, keypress_count, full_activity_text, interval_length,\n"
            "    editing_mode, element_tree_dump, detected_actions, original_ocr_text, automation_id)\n"
            "    VALUES (@timestamp, @user_id, @ocr_text, @window_title, @window_app_name, @os_details,\n"
            "    @similarity_percentage_to_previous_ocr_text, @keypress_count, @full_activity_text,\n"
            "    @interval_length, @editing_mode, @element_tree_dump, @detected_actions, @original_ocr_text,\n"
            "    @automation_id)");
        bind_fields(insert, item);
        return insert.exec();
    });
}

core::Result<std::vector<ActivityItem>> get_activity_logs_by_automation_id(SQLite::Database& db,
                                                                           std::int64_t automation_id) {
    return guarded([&] {
        SQLite::Statement query(db,
                                "SELECT * FROM activity_logs \n"
                                "         WHERE automation_id = ?\n"
                                "         ORDER BY timestamp ASC");
        query.bind(1, automation_id);
        return read_all(query);
    });
}

core::Result<bool> has_activity_for_automation(SQLite::Database& db, std::int64_t automation_id) {
    return guarded([&] {
        SQLite::Statement query(db, "SELECT EXISTS (SELECT 1 FROM activity_logs WHERE automation_id = ?)");
        query.bind(1, automation_id);
        query.executeStep();
        return query.getColumn(0).getInt() != 0;
    });
}

core::Result<std::vector<ActivityHistoryEntry>> get_activity_history(SQLite::Database& db,
                                                                     std::uint64_t offset,
                                                                     std::uint64_t limit) {
    // SQLite's integers are signed: a page past its range means "all" and "none".
    constexpr std::uint64_t kLargest = std::numeric_limits<std::int64_t>::max();
    return guarded([&] {
        SQLite::Statement query(db,
                                "SELECT id, window_title, dateofentry\n"
                                "                 FROM activity_full_text\n"
                                "                 WHERE window_title != '' AND dateofentry != ''\n"
                                "                 ORDER BY dateofentry DESC\n"
                                "                 LIMIT ? OFFSET ?");
        query.bind(1, static_cast<std::int64_t>(std::min(limit, kLargest)));
        query.bind(2, static_cast<std::int64_t>(std::min(offset, kLargest)));
        std::vector<ActivityHistoryEntry> entries;
        while (query.executeStep())
            entries.push_back({query.getColumn(0).getInt64(), query.getColumn(1).getString(),
                               query.getColumn(2).getString()});
        return entries;
    });
}

core::Result<std::optional<std::pair<std::string, std::string>>> get_activity_full_text_by_id(
    SQLite::Database& db, std::int64_t id) {
    return guarded([&]() -> std::optional<std::pair<std::string, std::string>> {
        SQLite::Statement query(
            db, "SELECT window_title, edited_full_text, dateofentry FROM activity_full_text WHERE rowid = ?");
        query.bind(1, id);
        if (!query.executeStep()) return std::nullopt;
        std::string title = query.getColumn(0).getString();
        std::string text = fmt::format("Document Title: {}\nDate of Entry: {}\n\n{}", title,
                                       query.getColumn(2).getString(), query.getColumn(1).getString());
        return std::pair{std::move(title), std::move(text)};
    });
}

core::Result<bool> delete_activity(SQLite::Database& db, std::int64_t id) {
    return guarded([&] {
        SQLite::Statement blank(
            db,
            "UPDATE activity_full_text \n"
            "                 SET dateofentry = '', window_title = '', window_app_name = '',\n"
            "                     original_full_text = '', edited_full_text = '' \n"
            "                 WHERE rowid = ?");
        blank.bind(1, id);
        return blank.exec() > 0;
    });
}

}  // namespace repository::activity_log_repository
