// Every model service is reached through provider_selection: the chosen client
// gets the call, in both forms, and the subscription's credential is the access
// token of its stored sign-in.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <tuple>

#include "auth/openai_codex_oauth/credentials.hpp"
#include "configuration/database.hpp"
#include "engine/llm_providers/provider_selection.hpp"
#include "settings/access.hpp"
#include "support/jwt.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace sel = engine::llm_providers::provider_selection;
using sel::Provider;
using test_support::MockResponse;
using test_support::sse_event;

// One mock server answering for every model service.
struct EveryService {
    test_support::MockHttpServer server;
    const std::string url = server.base_url();
    test_support::ScopedEnv env{{"VESTREL_ANTHROPIC_URL", url}, {"VESTREL_OPENAI_URL", url},
                                {"VESTREL_XAI_URL", url},       {"VESTREL_GEMINI_URL", url},
                                {"VESTREL_PROXY_URL", url},     {"VESTREL_CHATGPT_URL", url}};
};

TEST(ProviderRouting, EachProviderReachesItsService) {
    EveryService services;
    auto& server = services.server;
    server.on("POST", "/v1/messages",
              MockResponse::json(
                  200, R"({"content":[{"text":"claude"}],"usage":{"input_tokens":1,"output_tokens":1}})"));
    server.on("POST", "/v1/chat/completions", [](const test_support::RecordedRequest& request) {
        const bool grok = request.body.find("\"max_tokens\"") != std::string::npos;
        return MockResponse::json(200, std::string(R"({"choices":[{"message":{"content":")") +
                                           (grok ? "grok" : "openai") +
                                           R"("}}],"usage":{"prompt_tokens":1,"completion_tokens":1}})");
    });
    server.on("POST", "/v1beta/models/gemini-2.5-flash:generateContent",
              MockResponse::json(200, R"({"candidates":[{"content":{"parts":[{"text":"gemini"}]}}]})"));
    server.on("POST", "/api/llm/chat", MockResponse::json(200, R"({"success":true,"content":"proxy"})"));
    server.on(
        "POST", "/backend-api/codex/responses",
        MockResponse::sse({sse_event(R"({"type":"response.output_text.delta","delta":"openai-codex"})")}));

    // The reply carries the counts its service reported (none from the stand-ins of three).
    const std::tuple<Provider, std::string, std::uint32_t> cases[] = {
        {Provider::Claude, "claude", 1}, {Provider::OpenAI, "openai", 1}, {Provider::Grok, "grok", 1},
        {Provider::Gemini, "gemini", 0}, {Provider::Proxy, "proxy", 0},   {Provider::OpenAICodex, "openai-codex", 0},
    };
    for (const auto& [provider, word, tokens] : cases) {
        const sel::ModelAccess access{.provider = provider,
                                      .credential = test_support::subscription_token("acct")};
        const sel::ModelReply expected{word, tokens, tokens};
        auto reply = sel::call_llm_api(access, "SYS", "hi", 10);
        EXPECT_EQ(reply.value_or(sel::ModelReply{reply.error()}), expected);
        engine::types::LLMSession session("run", "SYS", "first");
        auto in_session = sel::call_llm_api_with_session(access, session, "next", 10);
        EXPECT_EQ(in_session.value_or(sel::ModelReply{in_session.error()}), expected);
    }
}

TEST(ProviderRouting, ASessionWithoutMessagesFailsAtEveryProviderAndSendsNothing) {
    EveryService services;
    auto& server = services.server;
    for (const Provider provider : {Provider::Claude, Provider::OpenAI, Provider::Grok, Provider::Gemini,
                                    Provider::Proxy, Provider::OpenAICodex}) {
        const sel::ModelAccess access{.provider = provider,
                                      .credential = test_support::subscription_token("acct")};
        engine::types::LLMSession emptied("run", "SYS", "first");
        emptied.messages.clear();
        auto reply = sel::call_llm_api_with_session(access, emptied, "next", 10);
        ASSERT_FALSE(reply.has_value()) << sel::provider_name(provider);
        EXPECT_EQ(reply.error(), "The model session has no messages") << sel::provider_name(provider);
        EXPECT_TRUE(emptied.messages.empty()) << sel::provider_name(provider);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(ProviderRouting, TheSubscriptionUsesTheStoredAccessToken) {
    test_support::TempDir dir;
    configuration::state::AppState state;
    state.set_connection(configuration::database::initialize_database(dir / "data").value());
    ASSERT_TRUE(settings::access::write_setting(state, "api_choice", "openai-codex"));
    EXPECT_EQ(sel::resolve_model_access(state).error(),
              "ChatGPT subscription auth: Not signed in to ChatGPT. Open Settings \u2192 ChatGPT "
              "(Subscription) and "
              "sign in.");

    const std::string token = test_support::subscription_token("acct-5");
    const std::int64_t in_an_hour = auth::openai_codex_oauth::now_ms() + 3'600'000;
    ASSERT_TRUE(auth::openai_codex_oauth::store(state, {token, "refresh", in_an_hour, "acct-5"}));
    auto access = sel::resolve_model_access(state);
    ASSERT_TRUE(access.has_value()) << access.error();
    EXPECT_EQ(access->provider, Provider::OpenAICodex);
    EXPECT_EQ(access->credential, token);
}

}  // namespace
