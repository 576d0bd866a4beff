// The recorder's per-application allow list as the settings screen uses it.

#include <gtest/gtest.h>

#include "repository/permissions_repository/permissions_repository.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

// One row is stored for /usr/bin/editor with allow set to true. Updating it flips the flag. An
// update for a path with no row also answers "null", and it adds no row, because the list
// afterward holds only Editor, with allow false.
TEST(PermissionCommands, OnlyAKnownApplicationChangesItsFlag) {
    test_support::TempDir dir;
    commands_test::TestApp app(dir / "data");
    app.state
        .db([](SQLite::Database& db) {
            return repository::permissions_repository::insert_permission(
                db, {.app_path = "/usr/bin/editor", .app_name = "Editor", .icon_path = "", .allow = true});
        })
        .value();

    // A successful update answers the JSON null text, not the new row.
    EXPECT_EQ(app.call("update_app_permissions", R"({"appPath": "/usr/bin/editor", "allow": false})").text, "null");
    EXPECT_EQ(app.call("update_app_permissions", R"({"appPath": "/usr/bin/unknown", "allow": true})").text, "null");
    EXPECT_EQ(app.call("get_app_permissions").text,
              R"([{"app_path":"/usr/bin/editor","app_name":"Editor","icon_path":"","allow":false}])");
}

// A TestApp made without a data directory has no database. Both the read and the write fail, and
// the answer text is the database error itself.
TEST(PermissionCommands, ADatabaseFailureIsAnsweredWithItsText) {
    commands_test::TestApp app;
    for (const auto& [command, payload] : {std::pair{"get_app_permissions", "{}"},
                                           {"update_app_permissions", R"({"appPath": "/a", "allow": true})"}}) {
        const auto answer = app.call(command, payload);
        EXPECT_FALSE(answer.ok) << command;
        EXPECT_EQ(answer.text, "Database not initialized") << command;
    }
}

}  // namespace
