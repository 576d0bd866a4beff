/*
 * Exercises clean_up, which deletes files directly inside the screenshot folder of a base
 * directory when they are more than a day older than a given "now" in seconds. Each test builds a
 * fresh temporary tree and reads the file's creation time through creation_seconds. It then passes
 * a "now" offset from that time, so ages are exact and do not depend on the wall clock. The cases
 * cover the one-day boundary, subfolders left untouched, unreadable entries that are logged and
 * skipped, and a screenshot folder that does not exist.
 */
#include "engine/clean_up_engine/clean_up.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "bootstrap/setup_directories.hpp"
#include "core/log.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace engine::clean_up_engine {
namespace {

using bootstrap::setup_directories::screenshot_folder;

TEST(CleanUp, DeletesOnlyFilesOlderThanOneDay) {
    struct Case {
        std::string name;
        std::int64_t age;  // seconds between the file's creation and "now"
        bool deleted;
    };
    // The boundary is strict: an age of exactly 86,400 s keeps the file, while 86,401 s deletes
    // it.
    const Case cases[] = {
        {"one second over a day", 86401, true},
        {"a week", 7 * 86400, true},
        {"exactly a day", 86400, false},
        {"just written", 0, false},
    };
    for (const auto& c : cases) {
        test_support::TempDir dir;
        auto file = dir.write("task-mining-resources/screenshots/shot.png", "png");
        // Ages are measured from the file's own recorded creation time, so "now" is that time plus
        // the case's age.
        auto created = creation_seconds(file);
        ASSERT_TRUE(created);
        clean_up(dir.path(), *created + c.age);
        EXPECT_EQ(!std::filesystem::exists(file), c.deleted) << c.name;
    }
}

TEST(CleanUp, LeavesSubfoldersAndTheirFilesAlone) {
    test_support::TempDir dir;
    auto nested = dir.write("task-mining-resources/screenshots/old-run/shot.png", "png");
    auto old = dir.write("task-mining-resources/screenshots/shot.png", "png");
    // Thirty days after the top-level file's creation, the nested file written just before it is
    // at least as old, so its survival shows clean_up does not descend into subfolders.
    clean_up(dir.path(), *creation_seconds(old) + 30 * 86400);
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(nested));
    EXPECT_TRUE(std::filesystem::is_directory(screenshot_folder(dir.path()) / "old-run"));
}

TEST(CleanUp, WhatCannotBeReadIsSkippedAndLogged) {
    struct Case {
        const char* what;
        bool folder_is_a_file;
        const char* logged;
    };
    const Case cases[] = {
        {"screenshot folder that is a file", true, "Cannot list the screenshot folder"},
        {"entry that is a loop of symbolic links", false, "Skipping"},
    };
    for (const auto& c : cases) {
        test_support::TempDir dir;
        std::filesystem::path old;
        const auto folder = screenshot_folder(dir.path());
        if (c.folder_is_a_file) {
            // A plain file sits where the screenshot folder should be, so listing the folder
            // fails.
            dir.write("task-mining-resources/screenshots", "not a folder");
        } else {
            old = dir.write("task-mining-resources/screenshots/shot.png", "png");
            // A symbolic link that points at itself cannot be resolved, so examining that entry
            // fails while shot.png beside it stays readable.
            std::filesystem::create_symlink(folder / "loop", folder / "loop");
        }
        test_support::LogCapture log(core::logger_for("Vestrel::engine::clean_up_engine"));
        // Half the int64 maximum as "now" puts every file far past the one-day limit.
        clean_up(dir.path(), std::numeric_limits<std::int64_t>::max() / 2);  // everything is old
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
        if (!old.empty()) {
            EXPECT_FALSE(std::filesystem::exists(old)) << c.what << ": the readable file still goes";
        }
    }
}

TEST(CleanUp, MissingScreenshotFolderIsNotAnError) {
    test_support::TempDir dir;
    // Called with only a base path whose screenshot folder was never made, clean_up must return
    // without error and without creating anything.
    clean_up(dir / "never-created");
    EXPECT_FALSE(std::filesystem::exists(dir / "never-created"));
}

}  // namespace
}  // namespace engine::clean_up_engine
