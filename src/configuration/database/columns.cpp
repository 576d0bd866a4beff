#include "configuration/database/columns.hpp"

#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

namespace configuration::database {
namespace {

struct RuntimeColumnSpec {
    std::string_view table;
    std::string_view column;
    std::string_view alter;
};

constexpr RuntimeColumnSpec spec_of(RuntimeColumn column) {
    switch (column) {
        case RuntimeColumn::automations_nl_description:
            return {"automations", "nl_description", "ALTER TABLE automations ADD COLUMN nl_description TEXT"};
        case RuntimeColumn::automations_additional_instructions:
            return {"automations", "additional_instructions",
                    "ALTER TABLE automations ADD COLUMN additional_instructions TEXT"};
        case RuntimeColumn::schedules_continuation_prompt:
            return {"automation_schedules", "continuation_prompt",
                    "ALTER TABLE automation_schedules ADD COLUMN continuation_prompt TEXT DEFAULT NULL"};
    }
    return {};
}

}  // namespace

bool column_exists(SQLite::Database& db, std::string_view table, std::string_view column) {
    try {
        // The names are bound as parameters, not spliced into the SQL text. A table that does not
        // exist yields no rows, so the count is 0.
        SQLite::Statement probe(db, "SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = ?2");
        probe.bind(1, std::string(table));
        probe.bind(2, std::string(column));
        return probe.executeStep() && probe.getColumn(0).getInt64() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

void ensure_runtime_column(SQLite::Database& db, RuntimeColumn column) {
    const auto spec = spec_of(column);
    // Probing first keeps the ALTER from running on every call. If another connection adds the
    // column between the probe and the ALTER, the ALTER fails and the catch absorbs it.
    if (column_exists(db, spec.table, spec.column)) return;
    try {
        db.exec(std::string(spec.alter));
    } catch (const std::exception&) {
        // Ignored by design: the operation needing the column reports its own error.
    }
}

}  // namespace configuration::database
