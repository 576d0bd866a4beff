// The launch and diagnostic commands answer {"success", "message"} in that order.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_app.hpp"

namespace {

TEST(AppLaunchCommands, AnswerSuccessThenMessage) {
    commands_test::TestApp app;
    for (const char* command : {"launch_app", "get_app_actionable_elements", "perform_random_app_action"}) {
        auto answer = app.call(command, R"({"appName": "No Such Application"})");
        ASSERT_TRUE(answer.ok) << command << ": " << answer.text;
        auto record = nlohmann::ordered_json::parse(answer.text);
        ASSERT_EQ(record.size(), 2u) << answer.text;
        EXPECT_EQ(record.begin().key(), "success");
        EXPECT_EQ(record["success"], false) << answer.text;
        EXPECT_NE(record["message"].get<std::string>().find("No Such Application"), std::string::npos)
            << answer.text;
    }
}

}  // namespace
