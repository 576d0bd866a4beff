/*
 * Keeps per-application allow entries in the permissions table, keyed by app_path. Each function
 * catches SQLite::Exception and turns its message into a failed Result, then logs through a logger
 * created once on first use. Rows are read with rows::read and written with bind_fields from
 * Permission values.
 */
#include "repository/permissions_repository/permissions_repository.hpp"

#include <SQLiteCpp/SQLiteCpp.h>

#include "core/log.hpp"
#include "repository/rows.hpp"
#include "repository/sql_params.hpp"

namespace repository::permissions_repository {

namespace {

// The function-local static creates the logger on its first call and returns the same one
// afterwards.
const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::repository::permissions_repository");
    return log;
}

}  // namespace

core::Result<void> insert_permission(SQLite::Database& conn, const entity::permission::Permission& permission) {
    try {
        SQLite::Statement insert(conn,
                                 "INSERT INTO permissions (app_path, app_name, icon_path, allow)\n"
                                 "         VALUES (:app_path, :app_name, :icon_path, :allow)\n"
                                 "         ON CONFLICT(app_path) DO NOTHING;");
        bind_fields(insert, permission);
        insert.exec();
    } catch (const SQLite::Exception& e) {
        return core::fail(e.what());
    }
    logger()->info("Permission entry seeded for {}", permission.app_name);
    return {};
}

core::Result<void> update_permission(SQLite::Database& conn, const std::string& app_path, bool allow) {
    try {
        SQLite::Statement update(conn,
                                 "UPDATE permissions\n"
                                 "    SET\n"
                                 "    allow = :allow\n"
                                 "    WHERE app_path = :app_path;");
        // Only app_path and allow are set on the temporary Permission, since the statement's only
        // named parameters are :allow and :app_path.
        bind_fields(update, entity::permission::Permission{.app_path = app_path, .allow = allow});
        update.exec();
    } catch (const SQLite::Exception& e) {
        return core::fail(e.what());
    }
    logger()->info("Permission updated for {}: allow = {}", app_path, allow);
    return {};
}

core::Result<std::vector<entity::permission::Permission>> get_permissions(SQLite::Database& conn) {
    std::vector<entity::permission::Permission> permissions;
    try {
        SQLite::Statement query(conn, "SELECT * FROM permissions");
        while (query.executeStep()) {
            // The check runs before each row is read. Any non-integer allow returns the failure at
            // once, and the entries read so far are discarded.
            if (!query.getColumn("allow").isInteger()) {
                return core::fail("Invalid column type for allow: expected an integer");
            }
            permissions.push_back(rows::read<entity::permission::Permission>(query));
        }
    } catch (const SQLite::Exception& e) {
        return core::fail(e.what());
    }
    logger()->info("Loaded {} permission entries", permissions.size());
    return permissions;
}

}  // namespace repository::permissions_repository
