// The ChatGPT-subscription commands answer the sign-in status record; signing
// out empties the four credential rows and keeps them.

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "auth/openai_codex_oauth/credentials.hpp"
#include "settings/credentials.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

TEST(OpenAICodexCommands, StatusAndSignOut) {
    test_support::TempDir dir;
    commands_test::TestApp app(dir / "data");
    const std::string signed_out = R"({"logged_in":false,"account_id":null,"expires_ms":null})";

    auto status = app.call("openai_codex_status");
    ASSERT_TRUE(status.ok) << status.text;
    EXPECT_EQ(status.text, signed_out);

    ASSERT_TRUE(
        auth::openai_codex_oauth::store(app.state, {"access", "refresh", 1'750'000'000'000, "acct-1"}));
    status = app.call("openai_codex_status");
    EXPECT_EQ(status.text, R"({"logged_in":true,"account_id":"acct-1","expires_ms":1750000000000})");

    auto logout = app.call("openai_codex_logout");
    ASSERT_TRUE(logout.ok) << logout.text;
    EXPECT_EQ(logout.text, signed_out);
    app.state
        .db([](SQLite::Database& db) {
            SQLite::Statement rows(
                db,
                "SELECT setting_value FROM settings WHERE setting_key IN ('openai_codex_access', "
                "'openai_codex_refresh', 'openai_codex_expires_ms', 'openai_codex_account_id')");
            int count = 0;
            while (rows.executeStep()) {
                // Secrets are marked cleared (no secret store answers here), so a
                // later start does not fill them back from a keyring.
                const auto value = rows.getColumn(0).getString();
                EXPECT_TRUE(value.empty() || value == settings::credentials::cleared_mark) << value;
                ++count;
            }
            EXPECT_EQ(count, 4) << "the rows stay, without values";
        })
        .value();
}

}  // namespace
