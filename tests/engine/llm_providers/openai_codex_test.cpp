/*
 * Tests the ChatGPT-subscription Codex provider, which posts to a Responses path and reads the
 * reply as a server-sent event stream. The mock server plays back a scripted list of events. The
 * provider joins text deltas into the reply and takes usage from a response.completed event.
 * Failed or error events, silence, a wall-clock cap, a stop request and bad statuses each become
 * distinct error texts. The account id is read from the token before anything is sent. TearDown
 * checks that the token stays out of the log and clears the reasoning-effort setting.
 */
#include "core/version.hpp"
#include "engine/llm_providers/openai_codex.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <future>
#include <nlohmann/json.hpp>

#include "core/stop.hpp"
#include "engine/provider_config/provider_config.hpp"
#include "tally_growth.hpp"
#include "support/jwt.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/whole_log.hpp"

namespace {

using namespace std::chrono_literals;
namespace codex = engine::llm_providers::openai_codex;
using engine::types::LLMSession;
using engine::types::Message;
using entity::token_usage::TokenUsage;
using nlohmann::ordered_json;
using test_support::Fault;
using test_support::MockHttpServer;
using test_support::MockResponse;
using test_support::sse_event;

const std::string kCodexPath = "/backend-api/codex/responses";
// The token carries the account id "acct-7", which the request must echo in the chatgpt-account-id
// header.
const std::string kCodexToken = test_support::subscription_token("acct-7");

// Wraps one text fragment as a delta event; the reply is these fragments joined and then trimmed,
// so " Hel" and "lo " give "Hello".
std::string delta(const std::string& text) {
    return sse_event(ordered_json{{"type", "response.output_text.delta"}, {"delta", text}}.dump());
}
// Wraps a response object in the completion event, which supplies usage and, when no delta came,
// the text.
std::string completed(const ordered_json& response) {
    return sse_event(ordered_json{{"type", "response.completed"}, {"response", response}}.dump());
}
// These usage figures are counted as {120,30,100,0,1}: the 100 cached tokens become cache reads,
// and the 12 reasoning tokens enter no field.
const ordered_json kUsage = {{"input_tokens", 120},
                             {"output_tokens", 30},
                             {"input_tokens_details", {{"cached_tokens", 100}}},
                             {"output_tokens_details", {{"reasoning_tokens", 12}}}};

class OpenAICodex : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_FALSE(log.contains(kCodexToken)) << "the token never reaches the log";
        engine::provider_config::set_openai_codex_reasoning_effort("");
    }
    void answer(MockResponse response) {
        server.on("POST", kCodexPath, [response](const test_support::RecordedRequest&) { return response; });
    }

    MockHttpServer server;
    test_support::ScopedEnv env{{"VESTREL_CHATGPT_URL", server.base_url()}};
    test_support::WholeLog log;
};

TEST_F(OpenAICodex, GoldenRequest) {
    answer(MockResponse::sse({delta("hi"), completed({{"usage", kUsage}})}));
    auto reply = codex::call_llm_api(kCodexToken, "SYS", "hello", 1024);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    const auto request = server.requests().back();

    // The expected User-Agent is rebuilt from uname, with the lower-cased system name and the
    // machine name after the version text.
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    std::string system = names.sysname;
    std::ranges::transform(system, system.begin(), [](unsigned char c) { return std::tolower(c); });
    const test_support::HeaderList expected{
        {"Authorization", "Bearer " + kCodexToken},
        {"chatgpt-account-id", "acct-7"},
        {"originator", "vestrel"},
        {"User-Agent",
         "vestrel/" + std::string(core::version_text()) + " (" + system + "; " + names.machine + ")"},
        {"Accept", "text/event-stream"},
        {"Content-Type", "application/json"},
        {"OpenAI-Beta", "responses=experimental"},
    };
    // Only the listed names are picked from the sent headers, in sending order, so the check pins
    // values and order while allowing other headers.
    test_support::HeaderList sent;
    for (const auto& header : request.headers)
        if (std::ranges::any_of(expected, [&](const auto& e) { return e.first == header.first; }))
            sent.push_back(header);
    EXPECT_EQ(sent, expected) << "these headers, in this order";
    // With the effort setting empty, the body asks for medium effort with an automatic summary,
    // and sets stream true and store false.
    EXPECT_EQ(request.body, R"({"model":"gpt-5.5","instructions":"SYS","input":[{"role":"user","content":)"
                            R"([{"type":"input_text","text":"hello"}]}],"stream":true,"store":false,)"
                            R"("reasoning":{"effort":"medium","summary":"auto"}})");
}

TEST_F(OpenAICodex, ReasoningEffortFromTheSetting) {
    // Stored values are trimmed and lower-cased, so " High " becomes "high". Empty falls back to
    // medium, while Default, none in any case, and blanks only all give no effort.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", "medium"},         {" High ", "high"},   {"low", "low"},           {"Default", std::nullopt},
        {"NONE", std::nullopt}, {"  ", std::nullopt}, {" none ", std::nullopt},
    };
    for (const auto& [stored, sent] : cases) {
        engine::provider_config::set_openai_codex_reasoning_effort(stored);
        EXPECT_EQ(codex::reasoning_effort(), sent) << "'" << stored << "'";
    }
    engine::provider_config::set_openai_codex_reasoning_effort("Default");
    answer(MockResponse::sse({delta("x")}));
    ASSERT_TRUE(codex::call_llm_api(kCodexToken, "SYS", "hello", 10).has_value());
    // When the effort is nullopt, the body has no reasoning object at all, and a single delta with
    // no completion event still succeeds.
    EXPECT_FALSE(ordered_json::parse(server.requests().back().body).contains("reasoning"));
}

TEST_F(OpenAICodex, StreamsAndTheirOutcome) {
    struct Case {
        const char* name;
        std::vector<std::string> events;
        std::string outcome;  // reply, or the start of the error
        bool ok;
        TokenUsage counted;
        std::string error_end = "";
    };
    // A [DONE] event ends a deltas-only stream, counting the call but no tokens. In completion
    // output, text parts are joined in order, even one without a type. A string in input_tokens
    // still succeeds, with empty text and only the call counted. A failed or error event fails
    // even after a delta, counts nothing, and uses the error's message when given. In the last
    // case the comment line is not an event, but the non-JSON one is: 27 + 8 data bytes give 35.
    const Case cases[] = {
        {"deltas only", {delta(" Hel"), delta("lo "), sse_event("[DONE]")}, "Hello", true, {0, 0, 0, 0, 1}},
        {"deltas and completion",
         {delta("A"), delta("B"), completed({{"usage", kUsage}})},
         "AB",
         true,
         {120, 30, 100, 0, 1}},
        {"text only in the completion",
         {completed({{"output",
                      {{{"type", "message"},
                        {"content", {{{"type", "output_text"}, {"text", "from "}}, {{"text", "output"}}}}}}},
                     {"usage", kUsage}})},
         "from output",
         true,
         {120, 30, 100, 0, 1}},
        {"a completion without text",
         {completed({{"usage", {{"input_tokens", "many"}}}})},
         "",
         true,
         {0, 0, 0, 0, 1}},
        {"failed without a message",
         {delta("x"), sse_event(R"({"type":"response.failed","response":{"status":"failed"}})")},
         "OpenAI Codex stream failure: OpenAI Codex returned a failed response",
         false,
         {}},
        {"error with a message",
         {sse_event(R"({"type":"response.error","error":{"message":"overloaded"}})")},
         "OpenAI Codex stream failure: overloaded",
         false,
         {}},
        {"neither text nor completion",
         {sse_event(R"({"type":"response.created"})"), sse_event("not json"), ": comment\n\n"},
         "OpenAI Codex stream ended after ",
         false,
         {},
         "s, 2 event(s) (35 bytes), last_type='response.created' \u2014 no completion or text"},
    };
    for (const auto& c : cases) {
        answer(MockResponse::sse(c.events));
        const auto before = test_support::standalone_tally_now();
        auto reply = codex::call_llm_api(kCodexToken, "SYS", "hi", 10);
        ASSERT_EQ(reply.has_value(), c.ok) << c.name << ": " << (reply ? *reply : reply.error());
        if (c.ok) {
            EXPECT_EQ(*reply, c.outcome) << c.name;
        } else {
            // Failures are matched by prefix and suffix because some messages hold an elapsed time
            // that varies from run to run.
            EXPECT_TRUE(reply.error().starts_with(c.outcome) && reply.error().ends_with(c.error_end))
                << c.name << ": " << reply.error();
        }
        EXPECT_EQ(test_support::tally_growth_since(before), c.counted) << c.name;
    }
    // The stream that ends without completion or text is also logged, with the number of events
    // seen and the last type.
    EXPECT_TRUE(
        log.contains("OpenAI Codex stream ended without any completion event (2 events seen, "
                     "last='response.created', "));
}

TEST_F(OpenAICodex, AStalledStreamEndsAtTheSilenceLimit) {
    // The headers and one delta are sent, then the server goes silent; the 200 ms silence_limit
    // ends the read. The error reports the event count, the last type and the request's total
    // time.
    MockResponse stalled = MockResponse::sse({delta("partial")});
    stalled.fault = Fault::stall_after_headers;
    answer(stalled);
    const auto started = std::chrono::steady_clock::now();
    auto reply = codex::call_llm_api(kCodexToken, "SYS", "hi", 10, {.silence_limit = 200ms});
    ASSERT_FALSE(reply.has_value());
    EXPECT_TRUE(reply.error().starts_with("OpenAI Codex SSE stream error after ")) << reply.error();
    EXPECT_NE(reply.error().find("1 event(s), last='response.output_text.delta' (req total "),
              std::string::npos)
        << reply.error();
    EXPECT_TRUE(reply.error().ends_with("s): Timeout was reached: no data received for 200 milliseconds"))
        << reply.error();
    // The bound shows the call returned soon after the silence limit rather than waiting on the
    // stream.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST_F(OpenAICodex, AStreamThatNeverEndsMeetsTheWallClockCap) {
    // Forty deltas 50 ms apart would take about 2 s; the 150 ms cap ends the read after only a few
    // of them.
    answer(MockResponse::sse(std::vector<std::string>(40, delta(".")), 50ms));
    const auto started = std::chrono::steady_clock::now();
    auto reply = codex::call_llm_api(kCodexToken, "SYS", "hi", 10, {.wall_cap = 150ms});
    ASSERT_FALSE(reply.has_value());
    EXPECT_TRUE(reply.error().starts_with("OpenAI Codex stream exceeded wall-clock cap of 150ms (events="))
        << reply.error();
    EXPECT_TRUE(reply.error().ends_with(", last_type='response.output_text.delta')")) << reply.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms) << "long before the 40 events are through";
}

TEST_F(OpenAICodex, ErrorStatuses) {
    const std::string body = R"({"detail":"Unauthorized"})";
    // 401 and 403 get the same sign-in message with the body appended, while other statuses such
    // as 500 get a plain error text and a log line.
    for (int status : {401, 403}) {
        answer(MockResponse::json(status, body));
        auto reply = codex::call_llm_api(kCodexToken, "SYS", "hi", 10);
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error(),
                  fmt::format("ChatGPT subscription auth failed ({}). Sign in again from Settings. "
                              "Body: {}",
                              status, body));
    }
    answer(MockResponse::text(500, "upstream exploded"));
    auto reply = codex::call_llm_api(kCodexToken, "SYS", "hi", 10);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "OpenAI Codex error 500: upstream exploded");
    EXPECT_TRUE(log.contains("OpenAI Codex Responses returned HTTP 500: upstream exploded"));
}

TEST_F(OpenAICodex, ATokenWithoutTheAccountFailsBeforeSending) {
    // A token without the auth claim fails before any request goes out, so request_count stays 0.
    auto reply = codex::call_llm_api(test_support::jwt_with({{"sub", "u1"}}), "SYS", "hi", 10);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "ChatGPT access token missing `https://api.openai.com/auth` claim (re-sign in)");
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(OpenAICodex, SessionCallSendsTheWindowAsItems) {
    answer(MockResponse::sse({delta("DONE"), completed({{"usage", kUsage}})}));
    LLMSession session("run", "BASE", "first");
    session.add_assistant_response("CLICK:1");
    auto reply = codex::call_llm_api_with_session(kCodexToken, session, "step 2", 10);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    const auto body = ordered_json::parse(server.requests().back().body);
    // The session's system prompt becomes instructions. Assistant turns are sent as output_text
    // items and user turns as input_text items.
    EXPECT_EQ(body.at("instructions"), "BASE");
    EXPECT_EQ(body.at("input").dump(),
              R"([{"role":"assistant","content":[{"type":"output_text","text":"CLICK:1"}]},)"
              R"({"role":"user","content":[{"type":"input_text","text":"step 2"}]}])");
    EXPECT_EQ(session.messages.back(), (Message{"assistant", "DONE"}));
    EXPECT_EQ(session.usage, (TokenUsage{120, 30, 100, 0, 1}));

    // A failed event leaves the new user turn appended but adds no reply and no usage.
    answer(MockResponse::sse({sse_event(R"({"type":"response.failed"})")}));
    ASSERT_FALSE(codex::call_llm_api_with_session(kCodexToken, session, "step 3", 10).has_value());
    EXPECT_EQ(session.messages.back(), (Message{"user", "step 3"}));
    EXPECT_EQ(session.usage, (TokenUsage{120, 30, 100, 0, 1}));
}

TEST_F(OpenAICodex, AStopEndsTheStreamAtOnce) {
    MockResponse stalled = MockResponse::sse({delta("partial")});
    stalled.fault = Fault::stall_after_headers;
    answer(stalled);
    std::stop_source stop;
    // The call runs on another thread so that this thread can request a stop while the call waits
    // on the stalled stream.
    auto call = std::async(std::launch::async, [&] {
        return codex::call_llm_api(kCodexToken, "SYS", "hi", 10, {.stop = stop.get_token()});
    });
    // Waiting for the request makes the stop land during the read, not before sending.
    ASSERT_TRUE(server.wait_for_requests(1));
    stop.request_stop();
    // The call must return within 3 s, and its error is the shared stop text rather than a stream
    // or timeout error.
    ASSERT_EQ(call.wait_for(3s), std::future_status::ready);
    auto reply = call.get();
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), core::kStoppedText);
}

}  // namespace
