#include "repository/activity_log_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "repository/rows.hpp"

namespace repository::activity_log_repository {

core::Result<std::vector<entity::activity_item::ActivityItem>> get_all_activity_logs(SQLite::Database& db) {
    try {
        SQLite::Statement query(db,
                                "SELECT * FROM activity_logs\n"
                                "    WHERE strftime('%Y-%m-%d', timestamp) = date('now')");
        std::vector<entity::activity_item::ActivityItem> items;
        while (query.executeStep())
            items.push_back(rows::read<entity::activity_item::ActivityItem>(query, rows::Nulls::refused));
        return items;
    } catch (const std::exception& error) {
        return core::fail(error.what());
    }
}

}  // namespace repository::activity_log_repository
