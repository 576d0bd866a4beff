#pragma once
// The status and error of step rows, read straight from a store, for tests
// that check how a run's steps were closed.
//
//   EXPECT_EQ(test_support::step_rows(db), (std::vector<test_support::StepRow>{{"failed", "Run stopped ..."}}));

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

namespace test_support {

struct StepRow {
    std::string status;
    std::optional<std::string> error;
    bool operator==(const StepRow&) const = default;
};

// In the order they were written; only those of `run_id` when given.
std::vector<StepRow> step_rows(SQLite::Database& db, std::optional<std::int64_t> run_id = std::nullopt);

}  // namespace test_support
