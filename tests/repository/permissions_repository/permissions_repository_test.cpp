/*
 * Checks the permissions repository. Inserts are keyed by app path and keep the first row, updates
 * change only the allow flag, and a row whose allow is not an integer makes the whole list fail.
 */
#include <gtest/gtest.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include "repository/permissions_repository/permissions_repository.hpp"
#include "support/test_database.hpp"

namespace permissions_repo = repository::permissions_repository;
using entity::permission::Permission;

namespace {

// Serialises through ordered_json so keys keep the order Permission's to_json writes them in,
// letting the test compare exact strings.
std::string as_json(const std::vector<Permission>& permissions) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& p : permissions) list.push_back(p);
    return list.dump();
}

}  // namespace

TEST(PermissionsRepository, SeedingKeepsTheFirstRowAndUpdatesChangeOnlyAllow) {
    test_support::TestDatabase store;
    auto& db = store.db();
    EXPECT_EQ(as_json(permissions_repo::get_permissions(db).value()), "[]");

    ASSERT_TRUE(permissions_repo::insert_permission(db, {"/Apps/A", "A", "/icons/a", true}));
    ASSERT_TRUE(permissions_repo::insert_permission(db, {"/Apps/B", "B", "", true}));
    // The second insert for /Apps/A succeeds but leaves the first name, icon and allow unchanged.
    ASSERT_TRUE(permissions_repo::insert_permission(db, {"/Apps/A", "A renamed", "/icons/other", false}));
    ASSERT_TRUE(permissions_repo::update_permission(db, "/Apps/B", false));
    // Updating an app path that has no row still reports success.
    ASSERT_TRUE(permissions_repo::update_permission(db, "/Apps/missing", false));

    EXPECT_EQ(as_json(permissions_repo::get_permissions(db).value()),
              R"([{"app_path":"/Apps/A","app_name":"A","icon_path":"/icons/a","allow":true},)"
              R"({"app_path":"/Apps/B","app_name":"B","icon_path":"","allow":false}])");
}

TEST(PermissionsRepository, ARowWhoseAllowIsNoIntegerFailsTheList) {
    test_support::TestDatabase store;
    // allow is stored as an empty string, which the reader rejects, so get_permissions returns an
    // error instead of skipping the row.
    store.db().exec("INSERT INTO permissions (app_path, app_name, icon_path, allow) VALUES ('/x', 'X', '', '')");
    EXPECT_FALSE(permissions_repo::get_permissions(store.db()));
}
