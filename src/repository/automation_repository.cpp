/*
 * Reads and writes rows of the automations table over one SQLiteCpp connection, each function
 * preparing its own statements. Most run their work inside guarded and return its Result, while
 * the two column helpers and get_additional_instructions return plain values. Rows come back
 * through rows::read from "SELECT *", so reads follow whatever columns the file has. Writes that
 * use nl_description or additional_instructions either add those columns first or rely on an
 * earlier call to ensure_description_column. Timestamps written here are always local RFC 3339
 * text from core::time::now_rfc3339_local.
 */
#include "repository/automation_repository.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "configuration/database/columns.hpp"
#include "core/time.hpp"
#include "repository/rows.hpp"
#include "repository/sql_params.hpp"
#include "repository/sql_result.hpp"
#include "repository/transaction.hpp"

namespace repository::automation_repository {

using configuration::database::RuntimeColumn;
using entity::automation::Automation;

// Rows of files that lack the optional columns (nl_description, the cloud
// columns) read with those fields' defaults: the row reader looks at the columns
// "SELECT *" actually returned.

core::Result<std::pair<std::vector<Automation>, std::int64_t>> get_automations_paginated(SQLite::Database& db,
                                                                                        std::int64_t limit,
                                                                                        std::int64_t offset) {
    // The count and the page are two separate queries, and the total ignores limit and offset. For
    // example, 25 rows with limit 10 and offset 20 give a page of 5 automations and a total of 25.
    return guarded([&] {
        SQLite::Statement count(db, "SELECT COUNT(*) FROM automations");
        count.executeStep();
        const std::int64_t total = count.getColumn(0).getInt64();

        // updated_at holds local RFC 3339 texts with varying offsets and SQLite's
        // UTC date-time text: ordered by instant, not by text.
        SQLite::Statement page(db,
                               "SELECT * FROM automations ORDER BY julianday(updated_at) DESC LIMIT ?1 OFFSET ?2");
        // Both values bind as 64-bit integers, so SQLite's own LIMIT and OFFSET rules apply to
        // them unchanged.
        page.bind(1, limit);
        page.bind(2, offset);
        std::vector<Automation> automations;
        while (page.executeStep()) automations.push_back(rows::read<Automation>(page));
        return std::pair{std::move(automations), total};
    });
}

// A missing id is not an error: the Result holds an empty optional when the query yields no row.
core::Result<std::optional<Automation>> get_automation_by_id(SQLite::Database& db, std::int64_t id) {
    return guarded([&]() -> std::optional<Automation> {
        SQLite::Statement query(db, "SELECT * FROM automations WHERE id = ?");
        query.bind(1, id);
        if (!query.executeStep()) return std::nullopt;
        return rows::read<Automation>(query);
    });
}

core::Result<void> delete_automation(SQLite::Database& db, std::int64_t id) {
    return guarded([&] {
        SQLite::Statement remove(db, "DELETE FROM automations WHERE id = ?");
        remove.bind(1, id);
        // exec reports the number of changed rows, which is dropped here, so deleting an absent id
        // still succeeds.
        remove.exec();
    });
}

core::Result<std::int64_t> save_automation(SQLite::Database& db, std::string_view name, std::string_view objective,
                                           std::string_view raw_script, std::string_view generalized_script) {
    return guarded([&] {
        // One timestamp is taken and used for both fields, so a freshly saved automation has
        // created_at equal to updated_at.
        const std::string now = core::time::now_rfc3339_local();
        SQLite::Statement insert(db,
                                 "INSERT INTO automations (name, objective, raw_script, generalized_script, "
                                 "created_at, updated_at)\n             VALUES (:name, :objective, :raw_script, "
                                 ":generalized_script, :created_at, :updated_at)");
        // bind_fields fills the statement's named parameters (:name and so on) from the matching
        // fields of this temporary Automation.
        bind_fields(insert, Automation{.name = std::string(name),
                                       .objective = std::string(objective),
                                       .raw_script = std::string(raw_script),
                                       .generalized_script = std::string(generalized_script),
                                       .created_at = now,
                                       .updated_at = now});
        insert.exec();
        // This is the rowid of the insert just made on this connection, which for this table is
        // the new automation's id.
        return db.getLastInsertRowid();
    });
}

core::Result<std::int64_t> save_imported_automation(SQLite::Database& db, std::string_view name,
                                                    std::string_view objective, std::string_view script,
                                                    const std::optional<std::string>& nl_description) {
    return in_transaction(db, [&]() -> core::Result<std::int64_t> {
        // An imported script is stored as both the raw and the generalized script. TRY takes the
        // new id out of save_automation's Result.
        const std::int64_t id = TRY(save_automation(db, name, objective, script, script));
        // Only an absent description skips the update. An empty string is still written.
        if (!nl_description) return id;
        TRY_VOID(guarded([&] {
            SQLite::Statement update(db, "UPDATE automations SET nl_description = ? WHERE id = ?");
            bind_value(update, 1, *nl_description);
            bind_value(update, 2, id);
            // The change count from exec is returned to guarded, and TRY_VOID then discards it.
            return update.exec();
        }));
        return id;
    });
}

bool check_column_exists(SQLite::Database& db, std::string_view column) {
    return configuration::database::column_exists(db, "automations", column);
}

void ensure_description_column(SQLite::Database& db) {
    configuration::database::ensure_runtime_column(db, RuntimeColumn::automations_nl_description);
}

// A missing column is added and read as none, since a column that has just been added holds NULL
// in every row.
std::optional<std::string> get_additional_instructions(SQLite::Database& db, std::int64_t id) {
    if (!check_column_exists(db, "additional_instructions")) {
        configuration::database::ensure_runtime_column(db, RuntimeColumn::automations_additional_instructions);
        return std::nullopt;
    }
    auto read = guarded([&]() -> std::optional<std::string> {
        SQLite::Statement query(db, "SELECT additional_instructions FROM automations WHERE id = ?");
        query.bind(1, id);
        if (!query.executeStep() || query.getColumn(0).isNull()) return std::nullopt;
        return query.getColumn(0).getString();
    });
    // value_or folds a failed read into the same empty result as a NULL value or a missing row.
    return read.value_or(std::nullopt);
}

core::Result<void> update_automation_script(SQLite::Database& db, std::int64_t id, const ScriptEdit& edit) {
    // Both optional columns are added before the statement is prepared, because the UPDATE names
    // them and would fail to prepare on a file that lacks either one.
    ensure_description_column(db);
    configuration::database::ensure_runtime_column(db, RuntimeColumn::automations_additional_instructions);
    return guarded([&] {
        SQLite::Statement update(db,
                                 "UPDATE automations SET name = ?, objective = ?, generalized_script = ?, "
                                 "nl_description = ?, additional_instructions = ?, updated_at = ?\n"
                                 "             WHERE id = ?");
        bind_value(update, 1, edit.name);
        bind_value(update, 2, edit.objective);
        bind_value(update, 3, edit.steps_json);
        bind_value(update, 4, edit.nl_description);
        bind_value(update, 5, edit.additional_instructions);
        bind_value(update, 6, core::time::now_rfc3339_local());
        bind_value(update, 7, id);
        update.exec();
    });
}

core::Result<int> update_nl_description(SQLite::Database& db, std::int64_t id, std::string_view description) {
    return guarded([&] {
        SQLite::Statement update(db, "UPDATE automations SET nl_description = ?, updated_at = ? WHERE id = ?");
        bind_value(update, 1, std::string(description));
        bind_value(update, 2, core::time::now_rfc3339_local());
        bind_value(update, 3, id);
        return update.exec();
    });
}

core::Result<int> update_generalized_script(SQLite::Database& db, std::int64_t id, std::string_view script,
                                            std::optional<std::string_view> description) {
    return guarded([&] {
        // The statement text depends on whether a description is given, which shifts the position
        // of the id placeholder.
        SQLite::Statement update(db, description ? "UPDATE automations SET generalized_script = ?, updated_at = ?, "
                                                   "nl_description = ? WHERE id = ?"
                                                 : "UPDATE automations SET generalized_script = ?, updated_at = ? "
                                                   "WHERE id = ?");
        bind_value(update, 1, std::string(script));
        bind_value(update, 2, core::time::now_rfc3339_local());
        if (description) bind_value(update, 3, std::string(*description));
        // With a description the id binds to ?4 (script, time, description, id); without one it
        // binds to ?3.
        bind_value(update, description ? 4 : 3, id);
        return update.exec();
    });
}

core::Result<std::int64_t> latest_automation_id(SQLite::Database& db) {
    // The inner lambda yields an empty optional for an empty table, and that case is then turned
    // into a failure below.
    const auto latest = TRY(guarded([&]() -> std::optional<std::int64_t> {
        SQLite::Statement query(db, "SELECT id FROM automations ORDER BY id DESC LIMIT 1");
        if (!query.executeStep()) return std::nullopt;
        return query.getColumn(0).getInt64();
    }));
    if (!latest) return core::fail("Query returned no rows");
    return *latest;
}

// created_at holds texts in more than one form, so every row is parsed and compared as an instant
// in C++ instead of being filtered in SQL.
core::Result<std::optional<std::int64_t>> most_recent_created_since(SQLite::Database& db, core::time::Instant since) {
    return guarded([&] {
        SQLite::Statement query(db, "SELECT id, created_at FROM automations");
        std::optional<std::int64_t> newest;
        // This starting value is never compared, because newest_at is only checked once newest has
        // been set.
        core::time::Instant newest_at{};
        while (query.executeStep()) {
            const auto created = core::time::parse(query.getColumn(1).getString());
            // Rows whose text does not parse are skipped. A time equal to since is kept, and on
            // equal instants the row read later replaces the earlier one.
            if (!created || *created < since || (newest && *created < newest_at)) continue;
            newest = query.getColumn(0).getInt64();
            newest_at = *created;
        }
        return newest;
    });
}

}  // namespace repository::automation_repository
