// The native identity check against the real emulator of the account service,
// configured as a local run configures it (the VESTREL_* values the emulator's
// runner hands out): its own unsigned tokens pass only while the emulator
// knows the account and only for the account's own e-mail address. The same
// run reads a verification link the way the window's tests do.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "auth/identity_token/verifier.hpp"
#include "core/base64url.hpp"
#include "net/http_client.hpp"
#include "support/auth_emulator.hpp"
#include "support/scoped_env.hpp"

namespace auth::identity_token {
namespace {

using nlohmann::json;

std::int64_t now_seconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// An unsigned ID token of the kind Google's fake provider hands the emulator.
std::string google_id_token(const std::string& email) {
    const json claims = {{"iss", "https://accounts.google.com"}, {"aud", "vestrel-client"}, {"sub", "google-1"},
                         {"email", email}, {"email_verified", true}, {"iat", now_seconds()}, {"exp", now_seconds() + 3600}};
    return core::base64url::encode(json{{"alg", "none"}}.dump()) + "." + core::base64url::encode(claims.dump()) + ".";
}

TEST(EmulatorIdentityToken, EmulatorTokensPassOnlyForAKnownAccountAndItsOwnAddress) {
    test_support::AuthEmulator emulator;
    ASSERT_TRUE(emulator.ok()) << emulator.error();
    test_support::ScopedEnv env({});
    for (const auto& [name, value] : emulator.environment()) env.set(name, value);
    auto verifier = deployment_verifier();
    ASSERT_TRUE(verifier) << verifier.error();

    const json signed_up = emulator.call(
        "accounts:signUp", {{"email", "ada@example.com"}, {"password", "secret12"}, {"returnSecureToken", true}});
    ASSERT_TRUE(signed_up.is_object());
    const json with_google = emulator.call(
        "accounts:signInWithIdp", {{"postBody", "id_token=" + google_id_token("grace@example.com") + "&providerId=google.com"},
                                   {"requestUri", "http://127.0.0.1"},
                                   {"returnSecureToken", true}});
    ASSERT_TRUE(with_google.is_object());

    struct Case {
        const char* name;
        std::string token;
        const char* email;
        const char* failure;  // empty when it passes
    };
    const Case cases[] = {
        {"e-mail sign-up", signed_up["idToken"], "ada@example.com", ""},
        {"Google sign-in", with_google["idToken"], "grace@example.com", ""},
        {"another address", signed_up["idToken"], "eve@example.com", "The token belongs to another e-mail address"},
    };
    for (const auto& c : cases) {
        const auto verified = (*verifier)->verify(c.token, c.email);
        EXPECT_EQ(verified ? std::string() : verified.error(), c.failure) << c.name;
    }
    EXPECT_EQ((*verifier)->verify(signed_up["idToken"].get<std::string>(), "ada@example.com")->subject,
              signed_up["localId"].get<std::string>());

    // The verification mail's link, as the window's tests follow it.
    ASSERT_TRUE(emulator.call("accounts:sendOobCode", {{"requestType", "VERIFY_EMAIL"}, {"idToken", signed_up["idToken"]}})
                    .is_object());
    const json mails = emulator.oob_codes();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["email"], "ada@example.com");
    ASSERT_TRUE(net::http::send({.method = "GET", .url = mails[0]["oobLink"].get<std::string>()}));
    const json account = emulator.call("accounts:lookup", {{"idToken", signed_up["idToken"]}});
    EXPECT_EQ(account["users"][0]["emailVerified"], true);

    ASSERT_TRUE(emulator.wipe_accounts());
    const auto after_wipe = (*verifier)->verify(signed_up["idToken"].get<std::string>(), "ada@example.com");
    ASSERT_FALSE(after_wipe);
    EXPECT_EQ(after_wipe.error(), "The account service does not know the token's account");
}

}  // namespace
}  // namespace auth::identity_token
