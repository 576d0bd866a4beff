/*
 * Creates and migrates a store in a data folder inside the temporary folder, and throws the
 * initializer's error text when that fails.
 */
#include "support/test_database.hpp"

#include <stdexcept>

#include "configuration/database.hpp"

namespace test_support {

TestDatabase::TestDatabase() : data_dir_(dir_ / "data") {
    auto opened = configuration::database::initialize_database(data_dir_);
    if (!opened) throw std::runtime_error(opened.error());
    db_ = std::move(*opened);
}

}  // namespace test_support
