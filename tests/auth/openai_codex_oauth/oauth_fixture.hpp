#pragma once
// What the sign-in and credential tests share: a store with a fresh database,
// the sign-in host played by a mock server, and the whole log, which must never
// show a token.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "auth/openai_codex_oauth/credentials.hpp"
#include "configuration/database.hpp"
#include "configuration/state.hpp"
#include "settings/access.hpp"
#include "support/jwt.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/whole_log.hpp"

namespace oauth_test {

// A token endpoint reply for `account_id`; the tokens carry the word "secret" so
// the log check finds them.
inline std::string token_reply(const std::string& account_id, const std::string& refresh = "rt-secret-2",
                               long long expires_in = 3600) {
    nlohmann::json reply = {{"access_token", test_support::subscription_token(account_id)},
                            {"refresh_token", refresh},
                            {"id_token", "id-secret"},
                            {"expires_in", expires_in},
                            {"token_type", "Bearer"}};
    return reply.dump();
}

class OAuthTest : public ::testing::Test {
protected:
    OAuthTest() { store.set_connection(configuration::database::initialize_database(dir / "data").value()); }
    void TearDown() override {
        const std::string text = log.text();
        EXPECT_EQ(text.find("secret"), std::string::npos) << "no token reaches the log:\n" << text;
        EXPECT_EQ(text.find(test_support::subscription_token("acct-new")), std::string::npos);
    }

    std::string row(const std::string& key) {
        return settings::access::read_setting_value(store, key);
    }
    void store_credentials(const auth::openai_codex_oauth::CodexCredentials& credentials) {
        ASSERT_TRUE(auth::openai_codex_oauth::store(store, credentials).has_value());
    }

    test_support::TempDir dir;
    configuration::state::AppState store;
    test_support::MockHttpServer server;
    test_support::ScopedEnv env{{"VESTREL_CHATGPT_AUTH_URL", server.base_url()}};
    test_support::WholeLog log;
};

}  // namespace oauth_test
