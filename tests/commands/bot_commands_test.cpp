// The bot configuration commands as the page calls them: argument keys,
// answers and the masked token.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/scoped_secret_store.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using nlohmann::json;

// Both bots take the same argument keys. The allowed users text is stored as given, spaces
// included, and the token is shown only as "..." plus its last four characters. Disconnecting
// answers null and leaves no token configured.
TEST(BotCommands, ThePageSetsAndReadsEachBotsConfiguration) {
    test_support::TempDir dir;
    test_support::ScopedSecretStore<> secrets;
    commands_test::TestApp app(dir.path());
    for (const std::string bot : {"telegram", "discord"}) {
        SCOPED_TRACE(bot);
        EXPECT_EQ(app.value("set_" + bot + "_allowed_users", {{"userIds", " 1, 2 "}}), json(nullptr));
        app.set(bot + "_bot_token", "token-" + bot + "-WXYZ");
        EXPECT_EQ(app.value("get_" + bot + "_config").dump(),
                  R"({"allowed_users":" 1, 2 ","bot_running":false,"token_configured":true,"token_masked":"...WXYZ"})");
        EXPECT_EQ(app.value("disconnect_" + bot + "_bot"), json(nullptr));
        EXPECT_FALSE(app.value("get_" + bot + "_config")["token_configured"]);
    }
    // The key must be userIds; a call that passes users instead is refused.
    const auto missing = app.call("set_discord_allowed_users", R"({"users":"1"})");
    EXPECT_FALSE(missing.ok);
}

}  // namespace
