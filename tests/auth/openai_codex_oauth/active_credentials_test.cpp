#include "auth/openai_codex_oauth/active_credentials.hpp"

#include <future>

#include "oauth_fixture.hpp"
#include "support/manual_clock.hpp"

namespace {

using namespace std::chrono_literals;
namespace oauth = auth::openai_codex_oauth;
using oauth::CodexCredentials;
using test_support::MockResponse;

const std::string kNotSignedIn =
    "Not signed in to ChatGPT. Open Settings \u2192 ChatGPT (Subscription) and sign in.";

class ActiveCredentials : public oauth_test::OAuthTest {
protected:
    // Stored credentials with `left_ms` until they expire.
    CodexCredentials stored_with(std::int64_t left_ms) {
        CodexCredentials credentials{test_support::subscription_token("acct-old"), "rt-secret-1",
                                     oauth::now_ms() + left_ms, "acct-old"};
        store_credentials(credentials);
        return credentials;
    }
    void answer(MockResponse response) {
        server.on("POST", "/oauth/token",
                  [response](const test_support::RecordedRequest&) { return response; });
    }

    test_support::ScopedManualClock clock;  // the wall time stands still
};

TEST_F(ActiveCredentials, NotSignedIn) {
    EXPECT_EQ(oauth::get_active_credentials(store).error(), kNotSignedIn);
    store_credentials({"access", "refresh", 0, ""});  // no account id counts as signed out
    EXPECT_EQ(oauth::get_active_credentials(store).error(), kNotSignedIn);
}

TEST_F(ActiveCredentials, AMinuteOrMoreLeftIsUsedAsStored) {
    const auto stored = stored_with(60'000);
    auto active = oauth::get_active_credentials(store);
    ASSERT_TRUE(active.has_value()) << active.error();
    EXPECT_EQ(*active, stored);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ActiveCredentials, LessThanAMinuteLeftIsRefreshedAndStored) {
    stored_with(59'999);
    answer(MockResponse::json(200, oauth_test::token_reply("acct-new", "rt-secret-2", 7200)));
    auto active = oauth::get_active_credentials(store);
    ASSERT_TRUE(active.has_value()) << active.error();
    EXPECT_EQ(*active, (CodexCredentials{test_support::subscription_token("acct-new"), "rt-secret-2",
                                         oauth::now_ms() + 7'200'000, "acct-new"}));
    EXPECT_EQ(oauth::load(store), *active) << "stored before it is handed out";

    const auto request = server.requests().back();
    EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body,
              "grant_type=refresh_token&refresh_token=rt-secret-1&client_id=app_Qt4wLp9Rz2NcVb6Hs8YdKfJm");
    EXPECT_TRUE(log.contains("OpenAI Codex token near expiry; refreshing"));
}

TEST_F(ActiveCredentials, AnUnreadableExpiryIsRefreshed) {
    stored_with(3'600'000);
    ASSERT_TRUE(settings::access::write_setting(store, "openai_codex_expires_ms", "abc"));
    EXPECT_EQ(oauth::load(store)->expires_ms, 0);
    answer(MockResponse::json(200, oauth_test::token_reply("acct-new")));
    ASSERT_TRUE(oauth::get_active_credentials(store).has_value());
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(ActiveCredentials, AFailedRefreshKeepsTheRows) {
    const auto stored = stored_with(-5'000);
    struct Case {
        MockResponse response;
        std::string error;  // after "ChatGPT session expired and refresh failed: "
    };
    const Case cases[] = {
        {MockResponse::json(400, R"({"error":"invalid_grant","error_description":"Refresh token reused",)"
                                 R"("hint":"rt-secret-1"})"),
         "OpenAI token refresh failed (400): invalid_grant \u2014 Refresh token reused"},
        {MockResponse::text(502, "<html>bad gateway rt-secret-1</html>"),
         "OpenAI token refresh failed (502): no error given"},
        {MockResponse::json(401, R"({"error":"","error_description":"Token revoked"})"),
         "OpenAI token refresh failed (401): Token revoked"},
        {MockResponse::json(401, R"({"error":""})"), "OpenAI token refresh failed (401): no error given"},
        {MockResponse::json(200, R"({"access_token":7})"),
         "Refresh response was not valid JSON: invalid type for `access_token`: expected a string (no error "
         "given)"},
        {MockResponse::json(200, R"({"refresh_token":"rt-secret-2","expires_in":10})"),
         "Refresh response missing access_token"},
        {MockResponse::json(200, R"({"access_token":"a.b.c","expires_in":10})"),
         "Refresh response missing refresh_token"},
        {MockResponse::json(200, R"({"access_token":"a.b.c","refresh_token":"rt-secret-2","expires_in":10})"),
         "Refreshed token had no chatgpt_account_id claim"},
        {MockResponse::json(200, R"({"access_token":")" + test_support::subscription_token("acct-new") +
                                     R"(","refresh_token":"rt-secret-2"})"),
         "Refresh response missing expires_in"},
        {MockResponse::json(200, oauth_test::token_reply("acct-new", "rt-secret-2", 9'223'372'036'854'775LL)),
         "Token lifetime expires_in=9223372036854775 is out of range"},
    };
    for (const auto& c : cases) {
        answer(c.response);
        auto active = oauth::get_active_credentials(store);
        ASSERT_FALSE(active.has_value()) << c.error;
        EXPECT_EQ(active.error(),
                  "ChatGPT session expired and refresh failed: " + c.error + ". Please sign in again.");
        EXPECT_EQ(oauth::load(store), stored) << c.error;
    }
    EXPECT_TRUE(
        log.contains("OpenAI Codex refresh failed: OpenAI token refresh failed (400): invalid_grant"));
}

TEST_F(ActiveCredentials, ConcurrentCallersShareOneRefresh) {
    stored_with(1'000);
    MockResponse slow = MockResponse::json(200, oauth_test::token_reply("acct-new"));
    slow.delay = 300ms;
    answer(slow);
    auto first = std::async(std::launch::async, [&] { return oauth::get_active_credentials(store); });
    auto second = std::async(std::launch::async, [&] { return oauth::get_active_credentials(store); });
    auto a = first.get();
    auto b = second.get();
    ASSERT_TRUE(a.has_value()) << a.error();
    ASSERT_TRUE(b.has_value()) << b.error();
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a->account_id, "acct-new");
    EXPECT_EQ(server.request_count(), 1u) << "the rotated refresh token is spent once";
}

}  // namespace
