#include "auth/openai_codex_oauth/sign_in.hpp"

#include <future>

#include "auth/openai_codex_oauth/pkce.hpp"
#include "core/events.hpp"
#include "core/runtime.hpp"
#include "core/url_encoding.hpp"
#include "net/http_client.hpp"
#include "oauth_fixture.hpp"
#include "platform/shell/oauth_listener.hpp"
#include "support/free_port.hpp"
#include "support/manual_clock.hpp"

namespace {

using namespace std::chrono_literals;
namespace oauth = auth::openai_codex_oauth;
using test_support::MockResponse;

// The last value of `name` in the query of `url`.
std::string query_value(const std::string& url, const std::string& name) {
    std::string value;
    for (const auto& [key, decoded] : core::url_encoding::split_query(url.substr(url.find('?') + 1)))
        if (key == name) value = decoded;
    return value;
}

class SignIn : public oauth_test::OAuthTest {
protected:
    SignIn() {
        events.listen_any([this](const std::string& name, const nlohmann::json& payload) {
            std::lock_guard lock(mutex);
            emitted.emplace_back(name, payload);
        });
    }

    // Starts a sign-in on its own thread; the opener hands the address to the test.
    std::future<core::Result<oauth::CodexAuthStatus>> start(std::chrono::milliseconds wait = 10s,
                                                            core::Result<void> opener_result = {}) {
        options = {.port = port,
                   .wait = wait,
                   .open_browser =
                       [this, opener_result](const std::string& url) {
                           opened.set_value(url);
                           return opener_result;
                       },
                   .runtime = &runtime};
        return std::async(std::launch::async,
                          [this] { return oauth::openai_codex_login(store, events, options); });
    }
    std::string opened_url() {
        auto url = opened.get_future();
        EXPECT_EQ(url.wait_for(5s), std::future_status::ready) << "the browser was never opened";
        return url.get();
    }
    net::http::Response get(const std::string& target) {
        net::http::Request request;
        request.method = "GET";
        request.url = "http://127.0.0.1:" + std::to_string(port) + target;
        request.timeout = 5s;
        return net::http::send(request).value_or(net::http::Response{});
    }
    // A whole sign-in whose callback carries the right state and `query`.
    core::Result<oauth::CodexAuthStatus> sign_in_with(const std::string& query) {
        auto result = start();
        const std::string state = query_value(opened_url(), "state");
        EXPECT_EQ(get("/auth/callback?" + query + "&state=" + state).status, 200);
        return result.get();
    }
    bool port_is_free() {
        return platform::shell::OAuthListener::start(
                   runtime, {.port = port, .path = "/", .page = "", .on_callback = {}})
            .has_value();
    }
    std::vector<std::string> rows() {
        return {row("openai_codex_access"), row("openai_codex_refresh"), row("openai_codex_expires_ms"),
                row("openai_codex_account_id")};
    }

    test_support::ScopedManualClock clock;  // the wall time stands still
    core::Runtime runtime{2};
    core::AppHandle events;
    std::uint16_t port = test_support::free_loopback_port();
    oauth::SignInOptions options;
    std::promise<std::string> opened;
    std::mutex mutex;
    std::vector<std::pair<std::string, nlohmann::json>> emitted;
};

TEST_F(SignIn, EndToEnd) {
    server.on("POST", "/oauth/token", MockResponse::json(200, oauth_test::token_reply("acct-new")));
    auto result = start();
    const std::string url = opened_url();
    ASSERT_TRUE(url.starts_with(server.base_url() + "/oauth/authorize?response_type=code&")) << url;
    const std::string state = query_value(url, "state");

    EXPECT_EQ(get("/favicon.ico").status, 404);
    EXPECT_EQ(get("/auth/callback?code=forged&state=0123").status, 400);
    EXPECT_EQ(get("/auth/callback?code=forged").status, 400);
    EXPECT_EQ(result.wait_for(50ms), std::future_status::timeout) << "the sign-in goes on";
    EXPECT_TRUE(log.contains("OAuth state mismatch (possible CSRF; ignoring callback)"));
    EXPECT_EQ(server.request_count(), 0u);

    const auto page = get("/auth/callback?code=the-code&scope=openid&state=" + state);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, oauth::kCallbackPage);

    auto status = result.get();
    ASSERT_TRUE(status.has_value()) << status.error();
    const std::int64_t expires_ms = oauth::now_ms() + 3'600'000;
    EXPECT_EQ(*status, (oauth::CodexAuthStatus{true, "acct-new", expires_ms}));
    EXPECT_EQ(rows(), (std::vector<std::string>{test_support::subscription_token("acct-new"), "rt-secret-2",
                                                std::to_string(expires_ms), "acct-new"}));

    const auto exchange = server.requests().back();
    EXPECT_EQ(exchange.header("content-type"), "application/x-www-form-urlencoded");
    const std::string verifier = query_value("?" + exchange.body, "code_verifier");
    EXPECT_EQ(exchange.body,
              "grant_type=authorization_code&client_id=app_Qt4wLp9Rz2NcVb6Hs8YdKfJm&code=the-code"
              "&code_verifier=" +
                  verifier + "&redirect_uri=http%3A%2F%2Flocalhost%3A1455%2Fauth%2Fcallback");
    EXPECT_EQ(oauth::code_challenge(verifier), query_value(url, "code_challenge"))
        << "the verifier of this sign-in";

    std::lock_guard lock(mutex);
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0].first, "openai-codex-oauth://opening-browser");
    EXPECT_EQ(emitted[0].second, nlohmann::json(url));
    EXPECT_TRUE(log.contains("OpenAI Codex OAuth: signed in (account acct-new, expires in 60 min)"));
    EXPECT_TRUE(port_is_free());
}

TEST_F(SignIn, NoCallbackInTimeFreesThePort) {
    auto result = start(200ms);
    opened_url();
    auto status = result.get();
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error(), "Timed out waiting for ChatGPT sign-in (5 minutes)");
    EXPECT_TRUE(port_is_free());
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(SignIn, ABrowserThatCannotBeOpenedLeavesTheAddressToTheUser) {
    server.on("POST", "/oauth/token", MockResponse::json(200, oauth_test::token_reply("acct-new")));
    auto result = start(10s, core::fail("Not allowed to open http://127.0.0.1"));
    const std::string url = opened_url();
    EXPECT_EQ(get("/auth/callback?code=c&state=" + query_value(url, "state")).status, 200);
    ASSERT_TRUE(result.get().has_value());
    std::lock_guard lock(mutex);
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[1].first, "openai-codex-oauth://manual-url");
    EXPECT_EQ(emitted[1].second, nlohmann::json(url));
    EXPECT_TRUE(
        log.contains("Could not auto-open browser for OpenAI Codex OAuth (Not allowed to open "
                     "http://127.0.0.1). Falling back to manual."));
}

TEST_F(SignIn, FailuresLeaveTheStoredCredentialsAlone) {
    const oauth::CodexCredentials earlier{"access-secret-0", "rt-secret-0", 5, "acct-0"};
    store_credentials(earlier);
    struct Case {
        std::string query;
        MockResponse token_reply;
        std::string error;
    };
    const Case cases[] = {
        {"error=access_denied&code=c", MockResponse::json(200, "{}"),
         "OpenAI returned an OAuth error: access_denied"},
        {"scope=openid", MockResponse::json(200, "{}"), "OAuth callback missing `code` query parameter"},
        {"code=c",
         MockResponse::json(
             400, R"({"error":"invalid_grant","error_description":"Code expired","echo":"secret"})"),
         "OpenAI token exchange failed (400): invalid_grant \u2014 Code expired"},
        {"code=c", MockResponse::json(200, R"({"error":"server_error"})"),
         "OpenAI token exchange returned error: server_error"},
        {"code=c", MockResponse::json(200, R"({"refresh_token":"rt-secret-9","expires_in":60})"),
         "Token response missing access_token"},
        {"code=c", MockResponse::text(200, "access_token=secret"),
         "Token response was not valid JSON: expected a JSON object (body: no error given)"},
        {"code=c",
         MockResponse::json(200, R"({"access_token":")" + test_support::jwt_with({{"sub", "u"}}) +
                                     R"(","refresh_token":"rt-secret-9","expires_in":60})"),
         "Could not extract chatgpt_account_id from access token (malformed JWT?)"},
        {"code=c",
         MockResponse::json(200,
                            oauth_test::token_reply("acct-new", "rt-secret-9", 9'223'372'036'854'775'807LL)),
         "Token lifetime expires_in=9223372036854775807 is out of range"},
    };
    for (const auto& c : cases) {
        server.on("POST", "/oauth/token",
                  [response = c.token_reply](const test_support::RecordedRequest&) { return response; });
        opened = {};
        auto status = sign_in_with(c.query);
        ASSERT_FALSE(status.has_value()) << c.query;
        EXPECT_EQ(status.error(), c.error);
        EXPECT_EQ(oauth::load(store), earlier) << c.error;
        EXPECT_TRUE(port_is_free()) << c.error;
    }
}

TEST_F(SignIn, APortInUseFailsAtOnce) {
    auto taken = platform::shell::OAuthListener::start(
        runtime, {.port = port, .path = "/", .page = "", .on_callback = {}});
    ASSERT_TRUE(taken.has_value());
    options.port = port;
    options.runtime = &runtime;
    auto status = oauth::openai_codex_login(store, events, options);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error(),
              "Failed to start OAuth callback server on port " + std::to_string(port) +
                  ": Address already in use. Is another login already in progress, or is port " +
                  std::to_string(port) + " in use?");
}

}  // namespace
