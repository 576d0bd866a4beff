// The test programs' entry: GoogleTest with the process-state guard, in a home
// folder of the program's own, so that what a test leaves there (run logs, a
// default workspace) never lands in the machine's own home.

#include <gtest/gtest.h>

#include "support/process_state_guard.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const test_support::TempDir home;
    const test_support::ScopedEnv home_variable{{"HOME", home.path().string()}};
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new test_support::ProcessStateGuard(test_support::process_state_probes()));
    return RUN_ALL_TESTS();
}
