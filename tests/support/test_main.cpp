// The test programs' entry: GoogleTest with the process-state guard.

#include <gtest/gtest.h>

#include "support/process_state_guard.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new test_support::ProcessStateGuard(test_support::process_state_probes()));
    return RUN_ALL_TESTS();
}
