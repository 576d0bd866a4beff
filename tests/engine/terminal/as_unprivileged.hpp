#pragma once
// Runs the current test again as the unprivileged user "nobody" when this
// program runs as root, in a fresh copy of the test program (the test then
// passes when that run passes); as any other user it runs in place. What the
// file modes refuse only shows for a user they refuse.
//
//   TEST_F(MyTest, Case) {
//       if (terminal_test::ran_as_unprivileged()) return;
//       ...
//   }

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "core/process.hpp"
#include "core/running_executable.hpp"

namespace terminal_test {

inline bool ran_as_unprivileged() {
    if (::geteuid() != 0) return false;
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const auto program = core::running_executable();
    EXPECT_TRUE(program) << program.error();
    if (!program) return true;
    const auto ran = core::process::run(
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", program->string(),
         std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
        // The longest of these runs hundreds of lines under a trace: minutes on
        // a busy machine, and still within ctest's own limit of 1500 s.
        {.timeout = std::chrono::seconds(1200)});
    EXPECT_TRUE(ran) << ran.error();
    if (!ran) return true;
    EXPECT_TRUE(ran->success()) << ran->stdout_text << ran->stderr_text;
    // A filter that matched nothing, or a skip, passes too: the test must have run.
    EXPECT_NE(ran->stdout_text.find("[  PASSED  ] 1 test."), std::string::npos) << ran->stdout_text;
    EXPECT_EQ(ran->stdout_text.find("[  SKIPPED ]"), std::string::npos) << ran->stdout_text;
    return true;
}

}  // namespace terminal_test
