/*
 * Brings a file's schema up to date. It creates the bookkeeping table, reads the versions already
 * recorded, and collects the compiled-in migrations whose version is missing. It then sorts those
 * migrations and applies each one in its own transaction.
 */
#include "configuration/database/migration_runner.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "configuration/database/columns.hpp"
#include "configuration/database/migrations.hpp"
#include "core/log.hpp"

namespace configuration::database {
namespace {

std::set<std::string> applied_versions(SQLite::Database& db) {
    std::set<std::string> versions;
    SQLite::Statement query(db, std::string("SELECT version FROM ") + migrations_table);
    while (query.executeStep()) versions.insert(query.getColumn(0).getString());
    return versions;
}

void apply(SQLite::Database& db, const Migration& migration, const std::string& version) {
    SQLite::Transaction transaction(db);
    // A migration that names a table and column is skipped when that column already exists. Its
    // version is still recorded, so it is never tried again.
    const bool skip = !migration.only_if_missing_table.empty() &&
                      column_exists(db, migration.only_if_missing_table, migration.only_if_missing_column);
    // `up` may hold several statements, and exec runs them all. If one throws, the Transaction's
    // destructor rolls back both the change and its record.
    if (!skip) db.exec(std::string(migration.up));
    SQLite::Statement record(db, std::string("INSERT INTO ") + migrations_table + " (version) VALUES (?1)");
    record.bind(1, version);
    record.exec();
    transaction.commit();
}

}  // namespace

core::Result<void> run_pending_migrations(SQLite::Database& db) {
    static auto log = core::logger_for("Vestrel::configuration::database");
    try {
        db.exec(std::string("CREATE TABLE IF NOT EXISTS ") + migrations_table +
                " (version VARCHAR(50) PRIMARY KEY NOT NULL,"
                " run_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP)");
        const auto applied = applied_versions(db);

        std::vector<std::pair<std::string, const Migration*>> pending;
        for (const auto& migration : migrations()) {
            auto version = migration_version(migration.name);
            if (!applied.contains(version)) pending.emplace_back(std::move(version), &migration);
        }
        // This sorts in text order. Every version has the same number of digits, so text order
        // equals numeric order.
        std::ranges::sort(pending, {}, &std::pair<std::string, const Migration*>::first);

        for (const auto& [version, migration] : pending) {
            apply(db, *migration, version);
            log->info("Applied migration {}", migration->name);
        }
        return {};
    } catch (const std::exception& e) {
        // Migrations committed before the failing one stay applied; the next start resumes from
        // the failing one.
        return core::fail(e.what());
    }
}

}  // namespace configuration::database
