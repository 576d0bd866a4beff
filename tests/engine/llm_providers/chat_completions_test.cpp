/*
 * Tests the chat-completions provider against a local mock HTTP server, with the OpenAI and Grok
 * base URLs pointed at it through environment variables for each test. Each test scripts one
 * answer for the completions path and calls the stateless or session form. It then checks the
 * recorded request, the reply or error text, the token usage added to the process-wide stateless
 * tally or to the session, and the captured log. TearDown checks that the key never shows in the
 * log and clears the shared LLM session under its mutex, so no session outlives a test.
 */
#include "engine/llm_providers/chat_completions.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/usage_tracker.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/whole_log.hpp"

namespace {

namespace cc = engine::llm_providers::chat_completions;
namespace ut = engine::usage_tracker;
using engine::types::LLMSession;
using engine::types::Message;
using entity::token_usage::TokenUsage;
using test_support::MockHttpServer;
using test_support::MockResponse;

// The leading blanks and inner space let the header test see the value after "Bearer " unchanged,
// and TearDown searches the log for its middle part.
const std::string kKey = "  sk-proj-secret key";  // kept exactly, blanks included

// Builds a minimal completions body from raw JSON text for the choices array and the usage object,
// so each case varies only those two parts. Both arguments must already be valid JSON for the case
// to mean anything.
std::string reply_with(const std::string& choices, const std::string& usage) {
    return R"({"id":"c1","choices":)" + choices + R"(,"usage":)" + usage + "}";
}
// The content carries blanks and a newline so tests can see the reply trimmed to "CLICK:5"; the
// counts are 100 prompt and 8 completion tokens.
const std::string kOkReply = reply_with(R"([{"message":{"role":"assistant","content":"  CLICK:5\n"}}])",
                                        R"({"prompt_tokens":100,"completion_tokens":8})");

class ChatCompletions : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_FALSE(log.contains("sk-proj-secret")) << "the key never reaches the log";
        std::lock_guard lock(ut::LLM_SESSION().mutex);
        ut::LLM_SESSION().session.reset();
    }
    // A handler replaces whatever was scripted before.
    void answer(MockResponse response) {
        // Capturing the response by value keeps it alive inside the server's handler after this
        // call returns, so a loop can re-script it once per case.
        server.on("POST", "/v1/chat/completions",
                  [response](const test_support::RecordedRequest&) { return response; });
    }

    // server must be declared before env: members are initialised in declaration order, and env
    // reads server.base_url() for both provider URLs.
    MockHttpServer server;
    test_support::ScopedEnv env{{"VESTREL_OPENAI_URL", server.base_url()},
                                {"VESTREL_XAI_URL", server.base_url()}};
    // Collects all log output written during the test, read back through text() and contains().
    test_support::WholeLog log;
};

TEST_F(ChatCompletions, GoldenRequestOfEachService) {
    struct Case {
        const cc::Service* service;
        std::string body;
    };
    // Both services send the same message layout with stream false. OpenAI names the limit
    // max_completion_tokens while Grok uses max_tokens, and the model differs. The bodies are
    // compared as exact strings, so key order matters too.
    const Case cases[] = {
        {&cc::kOpenAI,
         R"({"model":"gpt-5","max_completion_tokens":1024,"messages":[{"role":"system","content":""},)"
         R"({"role":"user","content":"hello"}],"stream":false})"},
        {&cc::kGrok, R"({"model":"grok-3","max_tokens":1024,"messages":[{"role":"system","content":""},)"
                     R"({"role":"user","content":"hello"}],"stream":false})"},
    };
    // One answer serves both iterations because nothing replaces the handler between them.
    answer(MockResponse::json(200, kOkReply));
    for (const auto& c : cases) {
        auto reply = cc::call_llm_api(*c.service, kKey, "", "hello", 1024);
        ASSERT_TRUE(reply.has_value()) << reply.error();
        EXPECT_EQ(*reply, "CLICK:5") << "the reply is trimmed";
        // back() is the request this iteration just sent.
        const auto request = server.requests().back();
        EXPECT_EQ(request.target, "/v1/chat/completions");
        ASSERT_GE(request.headers.size(), 2u);
        EXPECT_EQ(request.header("content-type"), "application/json");
        EXPECT_EQ(request.header("authorization"), "Bearer " + kKey) << "the key goes as stored";
        // header() finds values under lower-case names, but this loop compares exact names, so it
        // also pins their spelling and that Content-Type precedes Authorization.
        std::vector<std::string> names;
        for (const auto& [name, value] : request.headers)
            if (name == "Content-Type" || name == "Authorization") names.push_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "Authorization"}));
        EXPECT_EQ(request.body, c.body) << "an empty system prompt is still sent";
    }
}

TEST_F(ChatCompletions, StatelessRepliesAndTheirUsage) {
    struct Case {
        const char* name;
        const cc::Service* service;
        std::string body;
        std::string outcome;  // the reply, or the error
        bool ok;
        TokenUsage counted;  // added to the stateless tally
        std::vector<std::string> logged;
        // Defaulting to empty lets cases that forbid no log line leave the field out.
        std::vector<std::string> not_logged = {};
    };
    // TokenUsage fields run input, output, cache read, cache creation and API calls, as the
    // subtraction below shows. Reasoning tokens are logged but not counted, and 512 cached of 1024
    // gives the 50.0% hit rate. A line ending in "\n" shows that nothing follows Output. Grok
    // ignores cached_tokens 4 in both tally and log. Empty choices still count the call and its
    // tokens, while a parse failure (null content, missing usage, non-JSON) counts nothing.
    const Case cases[] = {
        {"reasoning and cache",
         &cc::kOpenAI,
         reply_with(
             R"([{"message":{"content":"a"}}])",
             R"({"prompt_tokens":1024,"completion_tokens":20,"completion_tokens_details":{"reasoning_tokens":7},)"
             R"("prompt_tokens_details":{"cached_tokens":512}})"),
         "a",
         true,
         {1024, 20, 512, 0, 1},
         {"OpenAI API token usage - Input: 1024, Output: 20, Reasoning: 7",
          "OpenAI cache: 512 cached of 1024 input tokens (50.0% hit rate)"}},
        {"no details, nothing cached",
         &cc::kOpenAI,
         reply_with(
             R"([{"message":{"content":"b"}}])",
             R"({"prompt_tokens":10,"completion_tokens":2,"prompt_tokens_details":{"cached_tokens":0}})"),
         "b",
         true,
         {10, 2, 0, 0, 1},
         {"OpenAI API token usage - Input: 10, Output: 2\n"},
         {"OpenAI cache"}},
        {"first of several choices",
         &cc::kOpenAI,
         reply_with(R"([{"message":{"content":" first "}},{"message":{"content":"second"}}])",
                    R"({"prompt_tokens":1,"completion_tokens":1})"),
         "first",
         true,
         {1, 1, 0, 0, 1},
         {}},
        {"empty choices are counted",
         &cc::kOpenAI,
         reply_with("[]", R"({"prompt_tokens":9,"completion_tokens":0})"),
         "Empty response from OpenAI API",
         false,
         {9, 0, 0, 0, 1},
         {}},
        {"null content",
         &cc::kOpenAI,
         reply_with(R"([{"message":{"content":null}}])", R"({"prompt_tokens":1,"completion_tokens":1})"),
         "Failed to parse OpenAI API response: invalid type for `content`: null, expected a string",
         false,
         {},
         {}},
        {"usage missing",
         &cc::kOpenAI,
         R"({"choices":[]})",
         "Failed to parse OpenAI API response: missing field `usage`",
         false,
         {},
         {}},
        {"Grok reads no details",
         &cc::kGrok,
         reply_with(
             R"([{"message":{"content":"g"}}])",
             R"({"prompt_tokens":5,"completion_tokens":3,"total_tokens":8,"prompt_tokens_details":{"cached_tokens":4}})"),
         "g",
         true,
         {5, 3, 0, 0, 1},
         {"Grok API token usage - Input: 5, Output: 3\n"},
         {"Grok cache"}},
        {"Grok empty choices",
         &cc::kGrok,
         reply_with("[]", R"({"prompt_tokens":2,"completion_tokens":0})"),
         "Empty response from Grok API",
         false,
         {2, 0, 0, 0, 1},
         {}},
        {"not JSON",
         &cc::kGrok,
         "<html>",
         "Failed to parse Grok API response: expected a JSON object",
         false,
         {},
         {}},
    };
    for (const auto& c : cases) {
        answer(MockResponse::json(200, c.body));
        // The log accumulates across iterations, so only text past this offset belongs to this
        // case.
        const auto logged_before = log.text().size();
        // The tally is shared by the whole process, so each case's share is the difference between
        // two snapshots, not the absolute value.
        const auto before = ut::snapshot_standalone_tally();
        auto reply = cc::call_llm_api(*c.service, kKey, "SYS", "hi", 10);
        // ASSERT stops at the first case whose success differs, printing whichever of reply or
        // error came back.
        ASSERT_EQ(reply.has_value(), c.ok) << c.name << ": " << (reply ? *reply : reply.error());
        EXPECT_EQ(reply ? *reply : reply.error(), c.outcome) << c.name;
        auto counted = ut::snapshot_standalone_tally().usage;
        // TokenUsage is combined only with +=, so the earlier snapshot is subtracted by adding its
        // negation. For example, before {10,2,0,0,1} and after {1034,22,512,0,2} give
        // {1024,20,512,0,1}.
        counted += TokenUsage{-before.usage.input_tokens, -before.usage.output_tokens,
                              -before.usage.cache_read_tokens, -before.usage.cache_creation_tokens,
                              -before.usage.api_calls};
        EXPECT_EQ(counted, c.counted) << c.name;
        const std::string written = log.text().substr(logged_before);
        for (const auto& line : c.logged)
            EXPECT_NE(written.find(line), std::string::npos) << c.name << ": " << line;
        for (const auto& line : c.not_logged)
            EXPECT_EQ(written.find(line), std::string::npos) << c.name << ": " << line;
    }
}

TEST_F(ChatCompletions, SessionCallSendsTheWindowAndCountsOnlyARealReply) {
    LLMSession session("run-1", "BASE", "first");
    session.add_assistant_response("CLICK:1");
    answer(MockResponse::json(
        200,
        reply_with(
            R"([{"message":{"content":"DONE"}}])",
            R"({"prompt_tokens":40,"completion_tokens":4,"prompt_tokens_details":{"cached_tokens":30}})")));
    auto reply = cc::call_llm_api_with_session(cc::kOpenAI, kKey, session, "step 2", 256);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    // The request holds the system prompt, the stored assistant reply and the new user turn, and
    // the constructor's third argument does not appear. ordered_json keeps key order, so the dump
    // can be compared as text.
    EXPECT_EQ(nlohmann::ordered_json::parse(server.requests().back().body).at("messages").dump(),
              R"([{"role":"system","content":"BASE"},{"role":"assistant","content":"CLICK:1"},)"
              R"({"role":"user","content":"step 2"}])");
    EXPECT_EQ(session.messages.back(), (Message{"assistant", "DONE"}));
    // The session's own usage takes this reply's counts, with the 30 cached tokens in the
    // cache-read field.
    EXPECT_EQ(session.usage, (TokenUsage{40, 4, 30, 0, 1}));
    // The log puts session totals beside each count; after one call they equal this reply's
    // numbers.
    EXPECT_TRUE(
        log.contains("OpenAI API token usage - Input: 40 (session total: 40), Output: 4 (session total: 4)"));

    // In the session form an empty choices list leaves session.usage untouched, unlike the
    // stateless form, which still counts the call and its tokens.
    answer(MockResponse::json(200, reply_with("[]", R"({"prompt_tokens":9,"completion_tokens":0})")));
    auto empty = cc::call_llm_api_with_session(cc::kGrok, kKey, session, "step 3", 256);
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), "Empty response from Grok API");
    EXPECT_EQ(session.messages.back(), (Message{"user", "step 3"}))
        << "the user message stays, no reply added";
    EXPECT_EQ(session.usage, (TokenUsage{40, 4, 30, 0, 1})) << "nothing counted";
}

TEST_F(ChatCompletions, TransportAndServiceErrors) {
    const std::string body = R"({"error":{"message":"Rate limit reached","type":"requests"}})";
    // A non-success status returns, and also logs, the raw body after a fixed prefix.
    answer(MockResponse::json(429, body));
    auto limited = cc::call_llm_api(cc::kGrok, kKey, "SYS", "hi", 10);
    ASSERT_FALSE(limited.has_value());
    EXPECT_EQ(limited.error(), "Error from Grok API: " + body);
    EXPECT_TRUE(log.contains("Error from Grok API: " + body));

    // The server never sends headers, so the 200 ms timeout option ends the call, and the error
    // starts with the transport's own message.
    answer(MockResponse::with_fault(test_support::Fault::stall_before_headers));
    auto stalled =
        cc::call_llm_api(cc::kOpenAI, kKey, "SYS", "hi", 10, {.timeout = std::chrono::milliseconds(200)});
    ASSERT_FALSE(stalled.has_value());
    EXPECT_TRUE(stalled.error().starts_with("Failed to send request to OpenAI API: Timeout was reached"))
        << stalled.error();

    const auto sent = server.request_count();
    // A key holding CR LF is refused while the Authorization header is built, so request_count
    // does not move.
    auto broken_key = cc::call_llm_api(cc::kOpenAI, "sk-proj-secret\r\nX-Injected: 1", "SYS", "hi", 10);
    ASSERT_FALSE(broken_key.has_value());
    EXPECT_EQ(broken_key.error(),
              "Failed to send request to OpenAI API: header Authorization holds a line break or a NUL byte");
    EXPECT_EQ(server.request_count(), sent) << "nothing is sent";
}

}  // namespace
