// Every model service is reached through provider_selection: the chosen client
// gets the call, in both forms, and the subscription's credential is the access
// token of its stored sign-in.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <tuple>

#include "auth/openai_codex_oauth/credentials.hpp"
#include "configuration/database.hpp"
#include "engine/llm_providers/provider_selection.hpp"
#include "settings/access.hpp"
#include "support/jwt.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/whole_log.hpp"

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

// An error body of any size, from any service, reaches the call's error and the
// log as its first bytes with its length: the error goes on into run rows,
// events and log lines.
TEST(ProviderRouting, AnErrorBodyIsQuotedByItsFirstBytesAndItsLength) {
    EveryService services;
    auto& server = services.server;
    const std::string huge(std::size_t{5} << 20, 'x');
    const std::string body = R"({"error":")" + huge + R"("})";
    const std::string codex_path = "/backend-api/codex/responses";
    struct Case {
        const char* name;
        Provider provider;
        std::string path;
        MockResponse reply;
        std::string error_start;
        std::size_t quoted_size;
    };
    const Case cases[] = {
        {"claude", Provider::Claude, "/v1/messages", MockResponse::json(500, body),
         R"(Error from Claude API: {"error":"xxx)", body.size()},
        {"openai", Provider::OpenAI, "/v1/chat/completions", MockResponse::json(500, body),
         R"(Error from OpenAI API: {"error":"xxx)", body.size()},
        {"grok", Provider::Grok, "/v1/chat/completions", MockResponse::json(500, body),
         R"(Error from Grok API: {"error":"xxx)", body.size()},
        {"gemini", Provider::Gemini, "/v1beta/models/gemini-2.5-flash:generateContent", MockResponse::json(500, body),
         R"(Error from Gemini API: {"error":"xxx)", body.size()},
        {"proxy", Provider::Proxy, "/api/llm/chat", MockResponse::json(503, body),
         R"(Proxy responded with error 503 Service Unavailable: {"error":"xxx)", body.size()},
        {"codex", Provider::OpenAICodex, codex_path, MockResponse::json(500, body),
         R"(OpenAI Codex error 500: {"error":"xxx)", body.size()},
        {"codex sign-in", Provider::OpenAICodex, codex_path, MockResponse::json(403, body),
         R"(ChatGPT subscription auth failed (403). Sign in again from Settings. Body: {"error":"xxx)", body.size()},
        {"codex stream failure", Provider::OpenAICodex, codex_path,
         MockResponse::sse({sse_event(nlohmann::json{{"type", "response.failed"}, {"error", {{"message", huge}}}}.dump())}),
         "OpenAI Codex stream failure: xxx", huge.size()},
        {"invalid UTF-8", Provider::Claude, "/v1/messages", MockResponse::text(500, "\xff" + huge),
         "Error from Claude API: \xEF\xBF\xBDxxx", huge.size() + 1},
    };
    constexpr std::size_t kBound = 4096;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("POST", c.path, [&](const test_support::RecordedRequest&) { return c.reply; });
        const sel::ModelAccess access{.provider = c.provider, .credential = test_support::subscription_token("acct")};
        test_support::WholeLog log;
        auto reply = sel::call_llm_api(access, "SYS", "hi", 10);
        ASSERT_FALSE(reply.has_value());
        EXPECT_TRUE(reply.error().starts_with(c.error_start)) << reply.error().substr(0, 200);
        EXPECT_TRUE(reply.error().ends_with(fmt::format("... [{} bytes in all]", c.quoted_size)))
            << reply.error().substr(reply.error().size() - std::min<std::size_t>(reply.error().size(), 100));
        EXPECT_LT(reply.error().size(), kBound);
        EXPECT_LT(log.text().size(), 4 * kBound) << log.text().substr(0, 300);
    }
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
