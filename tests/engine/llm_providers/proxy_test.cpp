#include "engine/llm_providers/proxy.hpp"

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "core/stop.hpp"
#include "engine/mac_lock_monitor/is_locked.hpp"
#include "tally_growth.hpp"
#include "support/manual_clock.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/whole_log.hpp"

namespace {

using namespace std::chrono_literals;
namespace proxy = engine::llm_providers::proxy;
using engine::mac_lock_monitor::IS_LOCKED;
using engine::types::LLMSession;
using engine::types::Message;
using entity::token_usage::TokenUsage;
using test_support::Fault;
using test_support::MockHttpServer;
using test_support::MockResponse;

const std::string kServiceToken = "eyJhbGciOi.service-token";  // 24 bytes
const std::string kOk =
    R"({"success":true,"content":" CLICK:3 ","usage":{"prompt_tokens":12,"completion_tokens":3,)"
    R"("total_tokens":15},"provider":"gemini"})";

class Proxy : public ::testing::Test {
protected:
    void TearDown() override {
        IS_LOCKED = false;
        EXPECT_FALSE(log.contains("service-token")) << "the token never reaches the log";
    }
    void answer(MockResponse response) {
        server.on("POST", "/api/llm/chat",
                  [response](const test_support::RecordedRequest&) { return response; });
    }
    void queue(MockResponse response) { server.on("POST", "/api/llm/chat", std::move(response)); }

    MockHttpServer server;
    test_support::ScopedEnv env{{"VESTREL_PROXY_URL", server.base_url()}};
    test_support::WholeLog log;
};

TEST_F(Proxy, GoldenRequestsOfBothForms) {
    answer(MockResponse::json(200, kOk));
    auto reply = proxy::call_llm_api(kServiceToken, "", "hello", 100);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(*reply, " CLICK:3 ") << "the content comes back untrimmed";
    auto request = server.requests().back();
    EXPECT_EQ(request.header("authorization"), "Bearer " + kServiceToken);
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(
        request.body,
        R"({"provider":"openai","messages":[{"role":"system","content":""},{"role":"user","content":"hello"}],)"
        R"("maxTokens":100,"sessionId":"stateless"})");
    EXPECT_TRUE(log.contains("Using JWT token for proxy auth: present, 24 bytes"));

    for (const auto& [pro, provider] : {std::pair{false, "gemini"}, {true, "gemini-pro"}}) {
        LLMSession session("run-42", "BASE", "first");
        session.add_assistant_response("CLICK:1");
        reply = proxy::call_llm_api_with_session(kServiceToken, session, "step 2", 200, pro);
        ASSERT_TRUE(reply.has_value()) << reply.error();
        EXPECT_EQ(
            server.requests().back().body,
            std::string(R"({"provider":")") + provider +
                R"(","messages":[{"role":"system","content":"BASE"},{"role":"assistant","content":"CLICK:1"},)"
                R"({"role":"user","content":"step 2"}],"maxTokens":200,"sessionId":"run-42"})");
        EXPECT_EQ(session.messages.back(), (Message{"assistant", " CLICK:3 "}));
        EXPECT_EQ(session.usage, (TokenUsage{12, 3, 0, 0, 1}));
    }
    EXPECT_TRUE(log.contains("Using Pro model (gemini-pro) - 2x minute consumption"));
    EXPECT_TRUE(log.contains("Proxy token usage (gemini) \u2013 in: 12, out: 3"));
}

TEST_F(Proxy, Replies) {
    struct Case {
        MockResponse response;
        std::string outcome;  // reply or error
        TokenUsage counted;
    };
    const std::string busy = R"({"error":"upstream busy"})";
    const Case cases[] = {
        {MockResponse::json(401, R"({"error":"jwt expired"})"),
         "Authentication failed - please login again",
         {}},
        {MockResponse::json(429, "{}"), "Rate limit exceeded - please try again later", {}},
        {MockResponse::json(503, busy), "Proxy responded with error 503 Service Unavailable: " + busy, {}},
        {MockResponse::json(200, R"({"success":false,"content":"partial"})"),
         "Proxy request was not successful",
         {}},
        {MockResponse::json(200, R"({"success":true,"content":"x"})"), "x", {0, 0, 0, 0, 1}},
        {MockResponse::json(200, R"({"content":"x"})"),
         "Failed to parse proxy response: missing field `success`",
         {}},
        {MockResponse::json(200, R"({"success":true,"content":"x","usage":{"prompt_tokens":-1}})"),
         "Failed to parse proxy response: invalid value for `prompt_tokens`: expected u32",
         {}},
    };
    for (const auto& c : cases) {
        answer(c.response);
        const auto before = test_support::standalone_tally_now();
        auto reply = proxy::call_llm_api(kServiceToken, "SYS", "hi", 10);
        EXPECT_EQ(reply ? *reply : reply.error(), c.outcome);
        EXPECT_EQ(test_support::tally_growth_since(before), c.counted) << c.outcome;
    }
    EXPECT_TRUE(log.contains("Proxy error 503 Service Unavailable: " + busy));
    EXPECT_EQ(server.request_count(), std::size(cases)) << "a reply of any status is never retried";
}

TEST_F(Proxy, MissingTokenOrAddressFailsBeforeSending) {
    LLMSession session("run", "SYS", "first");
    auto no_token = proxy::call_llm_api_with_session("", session, "next", 10, false);
    ASSERT_FALSE(no_token.has_value());
    EXPECT_EQ(no_token.error(), "JWT token not provided - please ensure user is authenticated");
    EXPECT_EQ(session.messages.size(), 2u) << "the session is left untouched";

    env.set("VESTREL_PROXY_URL", std::nullopt);
    auto no_address = proxy::call_llm_api(kServiceToken, "SYS", "hi", 10);
    ASSERT_FALSE(no_address.has_value());
    EXPECT_EQ(no_address.error(),
              "Failed to build HTTP client: VESTREL_PROXY_URL is not set: no address is configured for this "
              "service");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Proxy, NothingIsSentWhileTheScreenIsLocked) {
    test_support::ScopedManualClock clock;
    answer(MockResponse::json(200, kOk));
    IS_LOCKED = true;
    auto call =
        std::async(std::launch::async, [] { return proxy::call_llm_api(kServiceToken, "SYS", "hi", 10); });
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(log.contains("[proxy] before send \u2014 screen locked, waiting for unlock"));
    IS_LOCKED = false;
    clock->advance(1s);
    auto reply = call.get();
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_TRUE(log.contains("[proxy] screen unlocked \u2014 resuming"));
}

TEST_F(Proxy, ALockInFlightDropsTheRequestAndSendsItAgainAfterUnlock) {
    test_support::ScopedManualClock clock;
    queue(MockResponse::with_fault(Fault::stall_before_headers));
    queue(MockResponse::json(200, kOk));
    auto call = std::async(std::launch::async, [] {
        return proxy::call_llm_api(kServiceToken, "SYS", "hi", 10, {.lock_check = 20ms});
    });
    ASSERT_TRUE(server.wait_for_requests(1));
    IS_LOCKED = true;
    ASSERT_TRUE(clock->wait_for_sleepers(1)) << "the dropped call waits for the unlock";
    EXPECT_TRUE(log.contains("[proxy] screen locked mid-request \u2014 cancelled in-flight call"));
    EXPECT_TRUE(log.contains("[proxy] after cancel \u2014 screen locked, waiting for unlock"));
    EXPECT_EQ(server.request_count(), 1u);
    IS_LOCKED = false;
    clock->advance(1s);
    auto reply = call.get();
    ASSERT_TRUE(reply.has_value()) << reply.error();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].body, requests[0].body) << "the same body is sent again";
    EXPECT_FALSE(log.contains("transient network error")) << "a dropped request is not a retry";
}

TEST_F(Proxy, TransientFailuresAreRetriedTwiceTwoSecondsApart) {
    test_support::ScopedManualClock clock({.auto_advance = true});
    queue(MockResponse::with_fault(Fault::reset_before_headers));
    queue(MockResponse::with_fault(Fault::reset_before_headers));
    queue(MockResponse::json(200, kOk));
    auto reply = proxy::call_llm_api(kServiceToken, "SYS", "hi", 10);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(server.request_count(), 3u);
    EXPECT_EQ(clock->elapsed(), 4s);
    EXPECT_TRUE(log.contains("[proxy] transient network error (retry 1/2): "));
    EXPECT_TRUE(log.contains("[proxy] transient network error (retry 2/2): "));
}

TEST_F(Proxy, AThirdTransientFailureEndsTheCall) {
    test_support::ScopedManualClock clock({.auto_advance = true});
    answer(MockResponse::with_fault(Fault::reset_before_headers));
    auto reply = proxy::call_llm_api(kServiceToken, "SYS", "hi", 10);
    ASSERT_FALSE(reply.has_value());
    EXPECT_TRUE(reply.error().starts_with("Request to proxy failed: ")) << reply.error();
    EXPECT_EQ(server.request_count(), 3u);
    EXPECT_EQ(clock->elapsed(), 4s);
}

TEST_F(Proxy, ARefusedConnectionIsTransientByItsCodeAlone) {
    test_support::ScopedManualClock clock({.auto_advance = true});
    {
        MockHttpServer gone;
        env.set("VESTREL_PROXY_URL", gone.base_url());
    }
    auto reply = proxy::call_llm_api(kServiceToken, "SYS", "hi", 10);
    ASSERT_FALSE(reply.has_value());
    const std::string text = reply.error().substr(std::string_view("Request to proxy failed: ").size());
    EXPECT_FALSE(proxy::is_transient_network_error(text))
        << "libcurl's text holds none of the words: " << text;
    EXPECT_TRUE(log.contains("(retry 2/2)"));
    EXPECT_EQ(clock->elapsed(), 4s);
}

TEST_F(Proxy, AStopEndsTheWaitForTheUnlock) {
    test_support::ScopedManualClock clock;
    answer(MockResponse::json(200, kOk));
    IS_LOCKED = true;
    std::stop_source stop;
    auto call = std::async(std::launch::async, [&] {
        return proxy::call_llm_api(kServiceToken, "SYS", "hi", 10, {.stop = stop.get_token()});
    });
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    stop.request_stop();
    auto reply = call.get();
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), core::kStoppedText);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(ProxyTransientText, WordsOfTheTable) {
    const std::pair<const char*, bool> cases[] = {
        {"error sending request for url", true},
        {"Connection refused", true},
        {"operation timed out", true},
        {"Timeout was reached", true},
        {"DNS lookup failed", true},
        {"Broken pipe", true},
        {"Recv failure: Connection reset by peer", true},
        {"Couldn't connect to server", false},
        {"Empty reply from server", false},
        {"SSL certificate problem: unable to get local issuer certificate", false},
    };
    for (const auto& [text, transient] : cases)
        EXPECT_EQ(proxy::is_transient_network_error(text), transient) << text;
}

}  // namespace
