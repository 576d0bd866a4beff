#include "bootstrap/setup_directories.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"

namespace bootstrap::setup_directories {
namespace {

unsigned mode_of(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(SetupDirs, CreatesBothFoldersPrivatelyEvenWithoutTheDataFolder) {
    test_support::TempDir dir;
    auto app_data = dir / "share" / "com.vestrel.dev";
    ASSERT_TRUE(setup_dirs(app_data.string()));
    for (const auto& folder : {app_data, resource_folder(app_data), screenshot_folder(app_data)})
        EXPECT_EQ(mode_of(folder), 0700u) << folder;
    EXPECT_EQ(screenshot_folder(app_data), app_data / "task-mining-resources" / "screenshots");
}

TEST(SetupDirs, KeepsExistingFoldersAndTheirContents) {
    test_support::TempDir dir;
    auto kept = dir.write("task-mining-resources/notes.txt", "x");
    ASSERT_TRUE(setup_dirs(dir.path().string()));
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_TRUE(std::filesystem::is_directory(screenshot_folder(dir.path())));
}

TEST(SetupDirs, ReportsAFolderThatCannotBeCreated) {
    test_support::TempDir dir;
    auto blocker = dir.write("app", "a file where the data folder should be");
    auto result = setup_dirs(blocker.string());
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("Not a directory"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace bootstrap::setup_directories
