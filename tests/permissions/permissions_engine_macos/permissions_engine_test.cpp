/*
 * Tests the macOS permissions engine against a simulated desktop and a database in a temporary
 * directory. init_permissions reads the installed applications from the current desktop and seeds
 * a permission row for each, skipping system components and keeping rows already stored.
 * map_apps_to_permissions turns one application into a Permission. The fixture opens the database,
 * gives it to AppState, and installs the simulated desktop as current for each test.
 */
#include <gtest/gtest.h>
#include <SQLiteCpp/SQLiteCpp.h>

#include "configuration/database.hpp"
#include "configuration/state.hpp"
#include "permissions/permissions_engine_macos/permissions_engine_macos.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "repository/permissions_repository/permissions_repository.hpp"
#include "support/temp_dir.hpp"

namespace pd = platform::desktop;
using permissions::permissions_engine_macos::init_permissions;
using permissions::permissions_engine_macos::map_apps_to_permissions;

namespace {

class PermissionsEngine : public ::testing::Test {
protected:
    // set_current points the platform layer at desktop_, so init_permissions sees the applications
    // each test adds.
    void SetUp() override {
        auto db = configuration::database::initialize_database(dir_.path());
        ASSERT_TRUE(db) << db.error();
        state_.set_connection(std::move(*db));
        pd::set_current(&desktop_);
    }
    // Clearing the current desktop keeps later tests from reaching this fixture's destroyed one.
    void TearDown() override { pd::set_current(nullptr); }

    // A failed read is reported and yields an empty list, so the size assertions that follow still
    // report cleanly.
    std::vector<entity::permission::Permission> rows() {
        auto list = state_.db([](SQLite::Database& conn) {
            return repository::permissions_repository::get_permissions(conn);
        });
        EXPECT_TRUE(list);
        return list.value_or(std::vector<entity::permission::Permission>{});
    }

    // Members are destroyed in reverse order, so the temporary directory outlives the connection
    // held by state_.
    test_support::TempDir dir_;
    configuration::state::AppState state_;
    pd::SimulatedDesktop desktop_;
};

}  // namespace

TEST_F(PermissionsEngine, SeedsInstalledApplicationsButNotSystemComponents) {
    desktop_.add_installed({"Editor", "/Applications/Editor.app", "/Applications/Editor.app/Contents/MacOS/editor",
                            "/Applications/Editor.app/Contents/Resources/editor.icns"});
    // The Finder entry under /System/Library/CoreServices is left out, which is why five entries
    // give four rows.
    desktop_.add_installed({"Finder", "/System/Library/CoreServices/Finder.app",
                            "/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder", std::nullopt});
    desktop_.add_installed({"Script A", "/Applications/Script A.app", std::nullopt, std::nullopt});
    desktop_.add_installed({"Script B", "/Applications/Script B.app", std::nullopt, std::nullopt});
    // A bundle path that is not valid UTF-8 is not recognised as a system one.
    desktop_.add_installed({"Odd", "/System/Library/Odd\xff.app", std::nullopt, std::nullopt});
    init_permissions(state_);
    auto seeded = rows();
    ASSERT_EQ(seeded.size(), 4u);
    // With an executable, app_path is the executable's path and icon_path the given icon.
    EXPECT_EQ(seeded[0].app_path, "/Applications/Editor.app/Contents/MacOS/editor");
    EXPECT_EQ(seeded[0].icon_path, "/Applications/Editor.app/Contents/Resources/editor.icns");
    // A newly seeded application is allowed.
    EXPECT_TRUE(seeded[0].allow);
    // Without an executable each keeps its own row, keyed by its bundle.
    EXPECT_EQ(seeded[1].app_path, "/Applications/Script A.app");
    EXPECT_EQ(seeded[2].app_path, "/Applications/Script B.app");
    EXPECT_EQ(seeded[3].app_name, "Odd");
}

TEST_F(PermissionsEngine, AUserChoiceSurvivesTheNextStart) {
    desktop_.add_installed({"Editor", "/Applications/Editor.app", "/Applications/Editor.app/Contents/MacOS/editor",
                            std::nullopt});
    init_permissions(state_);
    // The stored choice is found by the executable path the row was seeded with.
    ASSERT_TRUE(state_.db_mut([](SQLite::Database& conn) {
        return repository::permissions_repository::update_permission(
            conn, "/Applications/Editor.app/Contents/MacOS/editor", false);
    }));
    desktop_.add_installed({"New", "/Applications/New.app", "/Applications/New.app/Contents/MacOS/new", std::nullopt});
    // The second start adds the new application without resetting the existing row.
    init_permissions(state_);
    auto seeded = rows();
    ASSERT_EQ(seeded.size(), 2u);
    // The Editor row keeps the false the user set; the new one is allowed.
    EXPECT_FALSE(seeded[0].allow);
    EXPECT_TRUE(seeded[1].allow);
}

TEST(PermissionMapping, PathsAreTextAndInvalidBytesAreReplaced) {
    // Without an executable, app_path comes from the bundle path.
    auto permission = map_apps_to_permissions({"Odd", "/Applications/Odd\xff.app", std::nullopt, "/icons/\xfe.icns"});
    // The invalid bytes \xff and \xfe are each replaced by U+FFFD, written in UTF-8 as EF BF BD.
    EXPECT_EQ(permission.app_path, "/Applications/Odd\xEF\xBF\xBD.app");
    EXPECT_EQ(permission.icon_path, "/icons/\xEF\xBF\xBD.icns");
    EXPECT_TRUE(permission.allow);
}
