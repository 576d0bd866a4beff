/*
 * Tests the Gemini provider against a mock server, with the Gemini base URL pointed at it for each
 * test. Requests go to a generateContent path built from the model setting, carry the key only in
 * the x-goog-api-key header, and put the system prompt in systemInstruction. The same reply bodies
 * are run through the stateless and session forms to compare which become errors and what usage is
 * counted. TearDown checks that the key stays out of the log and empties the Gemini model setting
 * that the path test changes.
 */
#include "engine/llm_providers/gemini.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/provider_config/provider_config.hpp"
#include "tally_growth.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/whole_log.hpp"

namespace {

namespace gemini = engine::llm_providers::gemini;
using engine::llm_providers::provider::Provider;
using engine::types::LLMSession;
using engine::types::Message;
using entity::token_usage::TokenUsage;
using test_support::MockHttpServer;
using test_support::MockResponse;

const std::string kGeminiKey = "AIza-secret-key";
// Requests are expected at this path when no model name is set.
const std::string kGeminiPath = "/v1beta/models/gemini-2.5-flash:generateContent";

// Wraps the given parts array in one candidate with role model. extra is raw JSON placed inside
// the candidate object after content, such as a finishReason field, so it must start with a comma.
std::string candidate(const std::string& parts, const std::string& extra = "") {
    return R"({"content":{"role":"model","parts":)" + parts + "}" + extra + "}";
}

class Gemini : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_FALSE(log.contains(kGeminiKey)) << "the key never reaches the log";
        engine::provider_config::set_model(Provider::Gemini, "");
    }
    void answer(const std::string& path, MockResponse response) {
        server.on("POST", path, [response](const test_support::RecordedRequest&) { return response; });
    }
    // The one-argument form scripts the default model path; the two-argument form serves the
    // encoded path in the model-name test.
    void answer(MockResponse response) { answer(kGeminiPath, std::move(response)); }

    MockHttpServer server;
    // server comes before env in declaration order, so its base URL exists when env is built.
    test_support::ScopedEnv env{{"VESTREL_GEMINI_URL", server.base_url()}};
    test_support::WholeLog log;
};

TEST_F(Gemini, GoldenRequestCarriesTheKeyInAHeaderOnly) {
    answer(MockResponse::json(200, R"({"candidates":[)" + candidate(R"([{"text":" ok\n"}])") + "]}"));
    // An empty system prompt still goes out as a systemInstruction part with empty text, and "
    // ok\n" comes back trimmed to "ok".
    auto reply = gemini::call_llm_api(kGeminiKey, "", "hello", 1024);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(*reply, "ok");
    const auto request = server.requests().back();
    EXPECT_EQ(request.target, kGeminiPath) << "no query: the key is not in the address";
    EXPECT_EQ(request.header("x-goog-api-key"), kGeminiKey);
    EXPECT_EQ(request.header("content-type"), "application/json");
    // maxOutputTokens takes the max_tokens argument and temperature is 0.7. The exact string also
    // pins key order, with systemInstruction last.
    EXPECT_EQ(request.body, R"({"contents":[{"role":"user","parts":[{"text":"hello"}]}],)"
                            R"("generationConfig":{"maxOutputTokens":1024,"temperature":0.7},)"
                            R"("systemInstruction":{"parts":[{"text":""}]}})");
}

TEST_F(Gemini, TheModelNameIsOnePathSegment) {
    // The name is percent-encoded into a single segment: each slash becomes %2F, ? becomes %3F and
    // = becomes %3D, while dots stay. The name therefore cannot leave the models path or add a
    // query.
    engine::provider_config::set_model(Provider::Gemini, "tuned/../../x?key=1");
    const std::string path = "/v1beta/models/tuned%2F..%2F..%2Fx%3Fkey%3D1:generateContent";
    answer(path, MockResponse::json(200, R"({"candidates":[)" + candidate(R"([{"text":"ok"}])") + "]}"));
    auto reply = gemini::call_llm_api(kGeminiKey, "SYS", "hello", 10);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(server.requests().back().target, path);
}

TEST_F(Gemini, RepliesOfBothForms) {
    struct Case {
        const char* name;
        std::string body;
        std::string stateless;  // reply or error
        std::string session;    // reply or error
        TokenUsage counted;     // by the stateless call
    };
    const std::string no_candidates =
        "Gemini API returned empty response - may have hit safety filters or rate limits";
    // Without usageMetadata, only the call is counted. Output comes from candidatesTokenCount when
    // present, or else from total minus prompt: 25 − 10 = 15. A total of 5 below a prompt of 10
    // gives 0, not a negative count. A MAX_TOKENS finish returns the partial text in the stateless
    // form but fails in the session form. Shapes without usable text count nothing.
    const Case cases[] = {
        {"no usage counts nothing",
         R"({"candidates":[)" + candidate(R"([{"text":"a"}])") + "]}",
         "a",
         "a",
         {0, 0, 0, 0, 1}},
        {"output from the candidates count",
         R"({"candidates":[)" + candidate(R"([{"text":"b"}])") +
             R"(],"usageMetadata":{"promptTokenCount":10,"candidatesTokenCount":7,"totalTokenCount":30}})",
         "b",
         "b",
         {10, 7, 0, 0, 1}},
        {"output from the total",
         R"({"candidates":[)" + candidate(R"([{"text":"c"}])") +
             R"(],"usageMetadata":{"promptTokenCount":10,"totalTokenCount":25}})",
         "c",
         "c",
         {10, 15, 0, 0, 1}},
        {"a total below the prompt gives 0",
         R"({"candidates":[)" + candidate(R"([{"text":"d"}])") +
             R"(],"usageMetadata":{"promptTokenCount":10,"totalTokenCount":5}})",
         "d",
         "d",
         {10, 0, 0, 0, 1}},
        {"cut at the token limit: an error in the session form only",
         R"({"candidates":[)" + candidate(R"([{"text":"partial"}])", R"(,"finishReason":"MAX_TOKENS")") +
             "]}",
         "partial",
         "Gemini response was cut off - hit maximum token limit. Try with a shorter prompt or increase "
         "max_tokens.",
         {0, 0, 0, 0, 1}},
        {"no candidates", R"({"usageMetadata":{"promptTokenCount":3}})", no_candidates, no_candidates, {}},
        {"empty candidates", R"({"candidates":[]})", no_candidates, no_candidates, {}},
        {"no parts",
         R"({"candidates":[{"content":{"role":"model"},"finishReason":"SAFETY"}]})",
         "Gemini API returned response with no content",
         "Gemini API returned response with no content",
         {}},
        {"only white space",
         R"({"candidates":[)" + candidate(R"([{"text":" \n\t"}])") + "]}",
         "Gemini API returned empty text - may need to retry",
         "Gemini API returned empty text - may need to retry",
         {}},
        {"candidate without content",
         R"({"candidates":[{"finishReason":"SAFETY"}]})",
         "Failed to parse Gemini API response: missing field `content`",
         "Failed to parse Gemini API response: missing field `content`",
         {}},
    };
    for (const auto& c : cases) {
        answer(MockResponse::json(200, c.body));
        // The helpers return the growth of the shared stateless tally over the call, compared with
        // the case's counted value.
        const auto before = test_support::standalone_tally_now();
        auto stateless = gemini::call_llm_api(kGeminiKey, "SYS", "hi", 10);
        EXPECT_EQ(stateless ? *stateless : stateless.error(), c.stateless) << c.name;
        EXPECT_EQ(test_support::tally_growth_since(before), c.counted) << c.name;

        // A fresh session for each case keeps an earlier case's usage out of this case's check.
        LLMSession session("run", "SYS", "first");
        auto in_session = gemini::call_llm_api_with_session(kGeminiKey, session, "next", 10);
        EXPECT_EQ(in_session ? *in_session : in_session.error(), c.session) << c.name;
        // Only failures are checked here; usage after a successful session call is covered by
        // SessionRolesAndCounts.
        if (!in_session) {
            EXPECT_EQ(session.usage, TokenUsage{}) << c.name << ": nothing counted on failure";
        }
    }
}

TEST_F(Gemini, SessionRolesAndCounts) {
    answer(MockResponse::json(200,
                              R"({"candidates":[)" + candidate(R"([{"text":"DONE"}])") +
                                  R"(],"usageMetadata":{"promptTokenCount":50,"candidatesTokenCount":5}})"));
    LLMSession session("run", "BASE", "first");
    session.add_assistant_response("CLICK:1");
    auto reply = gemini::call_llm_api_with_session(kGeminiKey, session, "step 2", 100);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    auto body = nlohmann::ordered_json::parse(server.requests().back().body);
    // The system prompt travels apart as systemInstruction rather than in contents, and the stored
    // assistant reply is sent with role model.
    EXPECT_EQ(
        body.at("contents").dump(),
        R"([{"role":"model","parts":[{"text":"CLICK:1"}]},{"role":"user","parts":[{"text":"step 2"}]}])");
    EXPECT_EQ(body.at("systemInstruction").dump(), R"({"parts":[{"text":"BASE"}]})");
    // With no totalTokenCount, candidatesTokenCount 5 gives the output count.
    EXPECT_EQ(session.usage, (TokenUsage{50, 5, 0, 0, 1}));
    EXPECT_EQ(session.messages.back(), (Message{"assistant", "DONE"}));

    session.messages.push_back({"system", "note"});  // any role but "assistant" goes out as "user"
    ASSERT_TRUE(gemini::call_llm_api_with_session(kGeminiKey, session, "step 3", 100).has_value());
    body = nlohmann::ordered_json::parse(server.requests().back().body);
    EXPECT_EQ(body.at("contents")[0].at("role"), "user");
}

TEST_F(Gemini, AnUnreadableReplyIsLoggedCutOnACharacterBoundary) {
    // The 500-byte cut falls inside the two bytes of "é".
    const std::string body = std::string(499, 'a') + "\xC3\xA9" + std::string(200, 'b');
    answer(MockResponse::text(200, body));
    auto reply = gemini::call_llm_api(kGeminiKey, "SYS", "hi", 10);
    ASSERT_FALSE(reply.has_value());
    // The error returned to the caller leaves the body out; only the log shows its opening part.
    EXPECT_EQ(reply.error(), "Failed to parse Gemini API response: expected a JSON object");
    EXPECT_TRUE(log.contains("Failed to parse Gemini response as JSON: expected a JSON object"));
    // The 500-byte cut would split the two-byte character, so the logged text backs off to 499
    // bytes, and three dots mark that it was shortened.
    EXPECT_TRUE(log.contains("Response was: " + std::string(499, 'a') + "...\n"));

    answer(MockResponse::text(200, "short"));
    ASSERT_FALSE(gemini::call_llm_api(kGeminiKey, "SYS", "hi", 10).has_value());
    EXPECT_TRUE(log.contains("Response was: short\n")) << "a short body is logged whole, without the mark";
}

TEST_F(Gemini, ServiceErrorsCarryTheirBody) {
    const std::string body =
        R"({"error":{"code":400,"message":"API key not valid","status":"INVALID_ARGUMENT"}})";
    // A 400 status returns the raw body after a fixed prefix, as the chat-completions providers
    // do.
    answer(MockResponse::json(400, body));
    auto reply = gemini::call_llm_api(kGeminiKey, "SYS", "hi", 10);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "Error from Gemini API: " + body);
}

}  // namespace
