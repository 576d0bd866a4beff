// vestrel-invoke drives the commands without a window, on a real data folder.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/process.hpp"
#include "support/temp_dir.hpp"

namespace {

core::process::Output invoke(const test_support::TempDir& data, const std::string& name,
                             const std::string& payload) {
    auto output = core::process::run({std::string(VESTREL_BINARY_DIR) + "/tools/vestrel-invoke", "--data-dir",
                                      data.path().string(), name, payload},
                                     {.timeout = std::chrono::seconds(30)});
    EXPECT_TRUE(output) << output.error();
    return output.value_or(core::process::Output{});
}

TEST(InvokeTool, UnknownCommandFailsWithTheShellsText) {
    test_support::TempDir data;
    auto output = invoke(data, "x", "{}");
    EXPECT_EQ(output.exit_code, 1);
    EXPECT_EQ(output.stdout_text, "");
    EXPECT_EQ(output.stderr_text, "Command x not found\n");
}

TEST(InvokeTool, ArgumentFailureIsPrintedWithANonZeroExit) {
    test_support::TempDir data;
    auto output = invoke(data, "get_activity_history", R"({"offset": -1, "limit": 5})");
    EXPECT_EQ(output.exit_code, 1);
    EXPECT_TRUE(output.stderr_text.ends_with(
        "invalid args `offset` for command `get_activity_history`: invalid value: integer `-1`, "
        "expected u64\n"))
        << output.stderr_text;
}

TEST(InvokeTool, PayloadThatIsNotJsonIsRefused) {
    test_support::TempDir data;
    auto output = invoke(data, "get_latest_settings", "{oops");
    EXPECT_EQ(output.exit_code, 1);
    EXPECT_EQ(output.stderr_text.rfind("Invalid JSON payload: ", 0), 0u) << output.stderr_text;
}

}  // namespace
