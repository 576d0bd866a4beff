/*
 * Tests the exclusive file lock. try_take fails only when the file cannot be opened; otherwise it
 * returns a lock, or an empty answer while another holder has the file. The hold moves with the
 * object and ends when the object holding it is destroyed.
 */
#include "core/exclusive_file_lock.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace {

using core::ExclusiveFileLock;

TEST(ExclusiveFileLock, OneHolderAtATimeUntilItLetsGo) {
    test_support::TempDir dir;
    const auto file = dir / "run.lock";
    auto first = ExclusiveFileLock::try_take(file);
    ASSERT_TRUE(first && *first) << (first ? "busy" : first.error());

    auto second = ExclusiveFileLock::try_take(file);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(*second) << "the first holder still has it";

    auto moved = std::move(**first);
    // Resetting the optional destroys only a moved-from lock, which must not release the file.
    first->reset();
    EXPECT_FALSE(*ExclusiveFileLock::try_take(file)) << "a moved lock is still held";

    { auto gone = std::move(moved); }
    auto after = ExclusiveFileLock::try_take(file);
    ASSERT_TRUE(after) << after.error();
    EXPECT_TRUE(*after) << "free once its holder is gone";
}

TEST(ExclusiveFileLock, AFileThatCannotBeOpenedIsAnError) {
    test_support::TempDir dir;
    auto missing_folder = ExclusiveFileLock::try_take(dir / "missing" / "run.lock");
    ASSERT_FALSE(missing_folder);
    EXPECT_EQ(missing_folder.error(),
              "Cannot open " + (dir / "missing" / "run.lock").string() + ": No such file or directory");
}

}  // namespace
