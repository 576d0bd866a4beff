#include "repository/activity_log_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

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

}  // namespace repository::activity_log_repository
