#include "engine/llm_providers/claude.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/usage_tracker.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"

namespace {

namespace claude = engine::llm_providers::claude;
namespace ut = engine::usage_tracker;
using ordered = nlohmann::ordered_json;
using test_support::MockHttpServer;
using test_support::MockResponse;

const std::string kOauthToken = "sk-ant-oat01-abcdefghijklmnop";
const std::string kClaudeOkReply =
    R"({"id":"msg_1","content":[{"type":"text","text":"  CLICK:5\n"}],)"
    R"("usage":{"input_tokens":120,"output_tokens":8,"cache_read_input_tokens":100,"cache_creation_input_tokens":3}})";

class ClaudeClient : public ::testing::Test {
protected:
    void TearDown() override {
        std::lock_guard lock(ut::LLM_SESSION().mutex);
        ut::LLM_SESSION().session.reset();
    }
    // Responses queue up in the mock server, so each test scripts its own.
    void answer(MockResponse response) { server.on("POST", "/v1/messages", std::move(response)); }
    void answer_ok() { answer(MockResponse::json(200, kClaudeOkReply)); }
    test_support::RecordedRequest last_request() const { return server.requests().back(); }

    MockHttpServer server;
    test_support::ScopedEnv service_url{{"VESTREL_ANTHROPIC_URL", server.base_url()}};
};

TEST_F(ClaudeClient, ApiKeyCallSendsTheGoldenRequest) {
    answer_ok();
    auto reply = claude::call_llm_api("key-123\n", "SYS", "hello", 1024);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(*reply, "CLICK:5") << "the reply is trimmed";

    const auto request = last_request();
    EXPECT_EQ(request.header("x-api-key"), "key-123") << "white space is removed from the credential";
    EXPECT_FALSE(request.has_header("authorization"));
    EXPECT_FALSE(request.has_header("anthropic-beta"));
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(request.body,
              R"({"model":"claude-sonnet-4-5-20250929","max_tokens":1024,)"
              R"("messages":[{"role":"user","content":"hello"}],)"
              R"("system":[{"type":"text","text":"SYS","cache_control":{"type":"ephemeral"}}],"stream":false})");
}

TEST_F(ClaudeClient, NothingIsSentWithoutACredentialOrASystemMessage) {
    answer_ok();
    EXPECT_EQ(claude::call_llm_api(" \r\n\u3000", "SYS", "hello", 64).error(),
              "Claude API key is not configured");
    engine::types::LLMSession emptied("s", "SYS", "first");
    emptied.messages.clear();
    EXPECT_EQ(claude::call_llm_api_with_session("key-123", emptied, "next", 64).error(),
              "The model session has no messages");
    EXPECT_TRUE(emptied.messages.empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ClaudeClient, SubscriptionTokenTravelsAsBearerWithTheIdentityBlockFirst) {
    answer_ok();
    auto reply = claude::call_llm_api(" sk-ant-oat01-abc def\r\n", "SYS", "hello", 64);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    const auto request = last_request();
    EXPECT_EQ(request.header("authorization"), "Bearer sk-ant-oat01-abcdef");
    EXPECT_EQ(request.header("anthropic-beta"), "oauth-2025-04-20");
    EXPECT_FALSE(request.has_header("x-api-key"));
    const auto system = ordered::parse(request.body).at("system");
    EXPECT_EQ(system.dump(),
              R"([{"type":"text","text":"You are Claude Code, Anthropic's official CLI for Claude."},)"
              R"({"type":"text","text":"SYS","cache_control":{"type":"ephemeral"}}])");
}

TEST_F(ClaudeClient, CredentialFormIsDecidedByTheExactPrefix) {
    struct Case {
        std::string credential;
        bool subscription;
    };
    const Case cases[] = {
        {kOauthToken, true},
        {"sk-ant-oat01-", true},
        {"sk-ant-oat01", false},        // 12 characters
        {"SK-ANT-OAT01-abc", false},    // case differs
        {"sk-ant-api03-abc", false},
        {"sk-ant-\u00A0oat01-x", true},  // a no-break space inside is cleaned away
    };
    for (const auto& c : cases) {
        EXPECT_EQ(claude::is_subscription_token(c.credential), c.subscription) << c.credential;
        claude::HeaderList headers;
        claude::apply_auth_headers(headers, c.credential);
        EXPECT_EQ(headers.front().first, c.subscription ? "Authorization" : "x-api-key") << c.credential;
    }
}

TEST_F(ClaudeClient, SystemBlocksForEachPromptAndForm) {
    answer_ok();
    auto none = claude::cached_system("", false);
    EXPECT_FALSE(none.has_value());
    auto identity_only = claude::cached_system("", true);
    ASSERT_TRUE(identity_only.has_value());
    ASSERT_EQ(identity_only->size(), 1u);
    EXPECT_EQ((*identity_only)[0].text, claude::kIdentityText);
    EXPECT_FALSE((*identity_only)[0].cache_control.has_value());

    ASSERT_TRUE(claude::call_llm_api("key", "", "hi", 10).has_value());
    EXPECT_FALSE(ordered::parse(last_request().body).contains("system")) << "no system key for an API key";
}

TEST_F(ClaudeClient, SessionCallSendsTheLastTwoMessagesAndCountsTheReply) {
    answer_ok();
    engine::types::LLMSession session("run-7", "BASE", "Ready to begin automation execution.");
    session.apply_app_commands("Mail", "MAIL_SEND");
    session.add_assistant_response("CLICK:1");

    auto reply = claude::call_llm_api_with_session("key", session, "step 2 context", 512);
    ASSERT_TRUE(reply.has_value()) << reply.error();

    const auto body = ordered::parse(last_request().body);
    EXPECT_EQ(body.at("messages").dump(),
              R"([{"role":"assistant","content":"CLICK:1"},{"role":"user","content":"step 2 context"}])");
    ASSERT_EQ(body.at("system").size(), 1u);
    EXPECT_EQ(body.at("system")[0].at("text"), session.messages[0].content) << "the command block goes along";
    EXPECT_NE(session.messages[0].content.find("MAIL_SEND"), std::string::npos);

    EXPECT_EQ(session.messages.back(), (engine::types::Message{"assistant", "CLICK:5"}));
    EXPECT_EQ(session.usage, (entity::token_usage::TokenUsage{120, 8, 100, 3, 1}));
}

TEST_F(ClaudeClient, ErrorReplyIsPassedOnWithItsBody) {
    const std::string body = R"({"type":"error","error":{"type":"rate_limit_error","message":"slow down"}})";
    answer(MockResponse::json(429, body));
    engine::types::LLMSession session("run", "SYS", "first");

    auto stateless = claude::call_llm_api("key", "SYS", "hi", 10);
    ASSERT_FALSE(stateless.has_value());
    EXPECT_EQ(stateless.error(), "Error from Claude API: " + body);

    auto in_session = claude::call_llm_api_with_session("key", session, "second", 10);
    ASSERT_FALSE(in_session.has_value());
    EXPECT_EQ(in_session.error(), "Error from Claude API: " + body);
    EXPECT_EQ(session.messages.back(), (engine::types::Message{"user", "second"}))
        << "a failed call keeps the user message and adds no reply";
    EXPECT_EQ(session.usage.api_calls, 0);
}

TEST_F(ClaudeClient, EmptyContentIsCountedByTheStatelessCallOnly) {
    server.on("POST", "/v1/messages",
              MockResponse::json(200, R"({"content":[],"usage":{"input_tokens":9,"output_tokens":1}})"));
    const auto before = ut::snapshot_standalone_tally();
    auto stateless = claude::call_llm_api("key", "SYS", "hi", 10);
    ASSERT_FALSE(stateless.has_value());
    EXPECT_EQ(stateless.error(), "Empty response from Claude API");
    const auto after = ut::snapshot_standalone_tally();
    EXPECT_EQ(after.usage.api_calls - before.usage.api_calls, 1);
    EXPECT_EQ(after.usage.input_tokens - before.usage.input_tokens, 9);
    EXPECT_EQ(after.last_provider, engine::llm_providers::provider::Provider::Claude);

    engine::types::LLMSession session("run", "SYS", "first");
    auto in_session = claude::call_llm_api_with_session("key", session, "next", 10);
    ASSERT_FALSE(in_session.has_value());
    EXPECT_EQ(in_session.error(), "Empty response from Claude API");
    EXPECT_EQ(session.usage, entity::token_usage::TokenUsage{});
}

TEST_F(ClaudeClient, ReplyParsingRules) {
    struct Case {
        const char* body;
        std::optional<std::string> reply;   // expected reply, or
        std::string error_prefix;           // expected error start
        std::int64_t cache_read = 0;
    };
    const Case cases[] = {
        {R"({"content":[{"text":"a"}],"usage":{"input_tokens":1,"output_tokens":2}})", "a", "", 0},
        {R"({"content":[{"text":"first"},{"text":"second"}],"usage":{"input_tokens":1,"output_tokens":2,"cache_read_input_tokens":4}})",
         "first", "", 4},
        {R"({"content":[{"text":"a"}]})", std::nullopt, "Failed to parse Claude API response: missing field `usage`"},
        {R"({"content":[{"type":"tool_use"}],"usage":{"input_tokens":1,"output_tokens":2}})", std::nullopt,
         "Failed to parse Claude API response: "},
        {"not json", std::nullopt, "Failed to parse Claude API response: "},
    };
    for (const auto& c : cases) {
        const std::string body = c.body;  // a handler replaces what is queued
        server.on("POST", "/v1/messages",
                  [body](const test_support::RecordedRequest&) { return MockResponse::json(200, body); });
        const auto before = ut::snapshot_standalone_tally();
        auto reply = claude::call_llm_api("key", "", "hi", 10);
        if (c.reply) {
            ASSERT_TRUE(reply.has_value()) << c.body << ": " << reply.error();
            EXPECT_EQ(*reply, *c.reply);
            EXPECT_EQ(ut::snapshot_standalone_tally().usage.cache_read_tokens - before.usage.cache_read_tokens, c.cache_read);
        } else {
            ASSERT_FALSE(reply.has_value()) << c.body;
            EXPECT_TRUE(reply.error().starts_with(c.error_prefix)) << reply.error();
        }
    }
}

TEST_F(ClaudeClient, StatelessCallDuringARunCountsInTheRunsSession) {
    answer_ok();
    {
        std::lock_guard lock(ut::LLM_SESSION().mutex);
        ut::LLM_SESSION().session.emplace("run", "SYS", "go");
    }
    const auto before = ut::snapshot_standalone_tally();
    ASSERT_TRUE(claude::call_llm_api("key", "SYS", "classify", 10).has_value());
    EXPECT_EQ(ut::snapshot_standalone_tally(), before);
    std::lock_guard lock(ut::LLM_SESSION().mutex);
    EXPECT_EQ(ut::LLM_SESSION().session->usage.input_tokens, 120);
    EXPECT_EQ(ut::LLM_SESSION().session->usage.api_calls, 1);
    EXPECT_EQ(ut::LLM_SESSION().session->messages.size(), 2u) << "a stateless call adds no messages";
}

TEST_F(ClaudeClient, StalledServerEndsTheCallAtTheTimeLimit) {
    answer(MockResponse::with_fault(test_support::Fault::stall_before_headers));
    const auto started = std::chrono::steady_clock::now();
    auto reply = claude::call_llm_api("key", "SYS", "hi", 10, {.timeout = std::chrono::milliseconds(300)});
    ASSERT_FALSE(reply.has_value());
    EXPECT_TRUE(reply.error().starts_with("Failed to send request to Claude API: ")) << reply.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(ClaudeClient, RefusesPlainHttpToAnotherHost) {
    answer_ok();
    service_url.set("VESTREL_ANTHROPIC_URL", "http://example.invalid");
    auto reply = claude::call_llm_api("key", "SYS", "hi", 10);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
