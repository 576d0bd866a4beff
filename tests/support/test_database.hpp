#pragma once
// A freshly created and migrated store in a temporary folder, for repository tests.

#include <filesystem>
#include <memory>

#include <SQLiteCpp/Database.h>

#include "support/temp_dir.hpp"

namespace test_support {

class TestDatabase {
public:
    TestDatabase();
    SQLite::Database& db() { return *db_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }

private:
    TempDir dir_;
    std::filesystem::path data_dir_;
    std::unique_ptr<SQLite::Database> db_;
};

}  // namespace test_support
