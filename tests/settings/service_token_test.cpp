// The cloud sign-in token is kept like a credential: in the secret store when
// one is active, the user_auth row then holding only the mask.

#include "settings/service_token.hpp"

#include <gtest/gtest.h>

#include "core/time.hpp"
#include "settings/credentials.hpp"
#include "settings_store.hpp"
#include "support/scoped_secret_store.hpp"

namespace {

using namespace settings::service_token;
using namespace std::chrono_literals;

std::string in_an_hour() { return core::time::to_rfc3339_utc(core::time::now() + 3600s); }

class ServiceToken : public settings_test::SettingsStore {
protected:
    // The token column of the user's row, or "<no row>".
    std::string column(const std::string& user_id) {
        return first_text("SELECT auth_token FROM user_auth WHERE user_id = ?1", user_id);
    }
};

TEST_F(ServiceToken, WithASecretStoreTheTokenLeavesTheDatabase) {
    test_support::ScopedSecretStore secrets;
    auto auth = save_sign_in(state, "u1", "a@example.org", "tok-1", in_an_hour());
    ASSERT_TRUE(auth) << auth.error();
    EXPECT_EQ(auth->auth_token, "tok-1");
    EXPECT_EQ(column("u1"), settings::credentials::secret_mask);
    EXPECT_EQ(secrets->get("user_auth_token:u1").value(), "tok-1");
    EXPECT_EQ(valid_token(state, "u1").value(), "tok-1");

    ASSERT_TRUE(save_sign_in(state, "u1", std::nullopt, "tok-2", in_an_hour()));
    EXPECT_EQ(valid_token(state, "u1").value(), "tok-2");

    ASSERT_TRUE(clear_sign_in(state, "u1"));
    EXPECT_EQ(column("u1"), "<no row>");
    EXPECT_EQ(secrets->get("user_auth_token:u1").value(), std::nullopt);
    EXPECT_EQ(valid_token(state, "u1").value(), std::nullopt);
}

TEST_F(ServiceToken, WithoutOneTheRowKeepsIt) {
    ASSERT_TRUE(save_sign_in(state, "u1", std::nullopt, "tok-1", in_an_hour()));
    EXPECT_EQ(column("u1"), "tok-1");
    EXPECT_EQ(valid_token(state, "u1").value(), "tok-1");
    ASSERT_TRUE(clear_sign_in(state, "u1"));
    EXPECT_EQ(valid_token(state, "u1").value(), std::nullopt);
}

TEST_F(ServiceToken, AFailingStoreFailsTheSignInAndAnUnreadableTokenIsAnError) {
    test_support::ScopedSecretStore secrets;
    secrets->fail_with("keyring locked");
    auto refused = save_sign_in(state, "u1", std::nullopt, "tok", in_an_hour());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "keyring locked");
    EXPECT_EQ(column("u1"), "<no row>");

    secrets->fail_with("");
    ASSERT_TRUE(save_sign_in(state, "u1", std::nullopt, "tok", in_an_hour()));
    test_support::ScopedSecretStore unreadable;  // a store whose cache knows nothing yet
    unreadable->fail_with("keyring locked");
    EXPECT_EQ(valid_token(state, "u1").error(), "keyring locked") << "not the same as signed out";
}

}  // namespace
