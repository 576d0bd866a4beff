// The test programs' entry: GoogleTest with the process-state guard, in a home
// folder of the program's own with its own configuration, data, runtime and
// cache folders, so that what a test leaves there (run logs, a default
// workspace) never lands in the machine's own folders, and no setting of the
// machine's (an XDG_CONFIG_HOME of the outer environment) changes a result.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/process_state_guard.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const test_support::TempDir home;
    // Where they would be without the variables, so that either reading agrees.
    const auto own = [&](const char* name) {
        const auto folder = home / name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        return folder.string();
    };
    const test_support::ScopedEnv own_folders{{"HOME", home.path().string()},
                                              {"XDG_CONFIG_HOME", own(".config")},
                                              {"XDG_DATA_HOME", own(".local/share")},
                                              {"XDG_RUNTIME_DIR", own("runtime")},
                                              {"XDG_CACHE_HOME", own(".cache")}};
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new test_support::ProcessStateGuard(test_support::process_state_probes()));
    return RUN_ALL_TESTS();
}
