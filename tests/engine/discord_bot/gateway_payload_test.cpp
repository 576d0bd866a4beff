/*
 * Checks the readers and builders for gateway traffic. read_gateway_payload turns a raw frame into
 * op, data, sequence and event name; heartbeat_interval reads the Hello interval or a fallback;
 * read_ready gets the fields resuming needs; read_gateway_info gets the address from the API
 * reply; the frame builders give Identify, Resume and heartbeat text; and
 * discord_message_from_json with refusal_of decides which messages are turned away. The readers
 * return a value that tests false and carries error() when the input is refused.
 */
#include "engine/discord_bot/gateway_payload.hpp"

#include <gtest/gtest.h>

#include "engine/discord_bot/message_create.hpp"

namespace engine::discord_bot {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

TEST(GatewayPayload, ReadsOpDataSequenceAndName) {
    // s is the largest 64-bit unsigned value, so the sequence is kept as unsigned 64-bit; unknown
    // keys such as x are ignored.
    const auto payload = read_gateway_payload(R"({"op":0,"d":{"a":1},"s":18446744073709551615,"t":"READY","x":1})");
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_EQ(payload->op, 0);
    EXPECT_EQ(payload->d, json({{"a", 1}}));
    EXPECT_EQ(payload->s, 18446744073709551615u);
    EXPECT_EQ(payload->t, "READY");
    // A null s or t reads as absent, and a missing d reads as JSON null.
    const auto bare = read_gateway_payload(R"({"op":11,"s":null,"t":null})");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->d.is_null());
    EXPECT_FALSE(bare->s);
    EXPECT_FALSE(bare->t);
}

TEST(GatewayPayload, RefusesUnreadableFrames) {
    // Refused: empty text, a non-object, a missing op, an op of 256 or -1, a fractional or string
    // op, a negative or string sequence, and a non-string name.
    const char* const frames[] = {
        "", "[]", R"({"d":1})", R"({"op":256})", R"({"op":-1})", R"({"op":1.5})", R"({"op":"1"})",
        R"({"op":0,"s":-1})", R"({"op":0,"s":"1"})", R"({"op":0,"t":5})",
    };
    for (const char* frame : frames) EXPECT_FALSE(read_gateway_payload(frame)) << frame;
}

TEST(GatewayPayload, HeartbeatIntervalFallsBackUnlessPositiveWhole) {
    // Only a positive whole number is used; null data, a missing key, a negative, fractional, zero
    // or string interval all give the fallback.
    const milliseconds fallback{41'250};
    const std::pair<const char*, milliseconds> cases[] = {
        {R"({"heartbeat_interval":45000})", milliseconds{45'000}},
        {R"(null)", fallback},
        {R"({})", fallback},
        {R"({"heartbeat_interval":-5})", fallback},
        {R"({"heartbeat_interval":1.5})", fallback},
        {R"({"heartbeat_interval":0})", fallback},
        {R"({"heartbeat_interval":"200"})", fallback},
    };
    for (const auto& [hello, expected] : cases)
        EXPECT_EQ(heartbeat_interval(json::parse(hello), fallback), expected) << hello;
}

TEST(GatewayPayload, ReadyGivesWhatResumingNeeds) {
    // read_ready needs a non-empty session_id and a resume URL with a WebSocket scheme; an https
    // URL, a missing URL and null data are refused, and other fields are ignored.
    const auto ready = read_ready(json::parse(R"({"session_id":"s1","resume_gateway_url":"wss://r.example","v":10})"));
    ASSERT_TRUE(ready) << ready.error();
    EXPECT_EQ(ready->session_id, "s1");
    EXPECT_EQ(ready->resume_gateway_url, "wss://r.example");
    for (const char* d : {R"({"session_id":"s1"})", R"({"session_id":"","resume_gateway_url":"wss://r"})",
                          R"({"session_id":"s1","resume_gateway_url":"https://r"})", "null"})
        EXPECT_FALSE(read_ready(json::parse(d))) << d;
}

TEST(GatewayPayload, GatewayInfoNeedsItsUrl) {
    // A missing url gives a fixed error text, and a reply that is not JSON is refused.
    EXPECT_EQ(read_gateway_info(R"({"url":"wss://g.example","shards":1})"), "wss://g.example");
    EXPECT_EQ(read_gateway_info(R"({"shards":1})").error(), "No gateway URL in response");
    EXPECT_FALSE(read_gateway_info("<html>"));
}

TEST(GatewayPayload, FramesTheBotSends) {
    // Identify carries the token with fixed intents and properties; Resume carries the token,
    // session and sequence; a heartbeat has null data before any sequence is known.
    EXPECT_EQ(json::parse(identify_frame("T")),
              json::parse(R"({"op":2,"d":{"token":"T","intents":33281,)"
                          R"("properties":{"os":"macos","browser":"vestrel","device":"vestrel"}}})"));
    EXPECT_EQ(json::parse(resume_frame("T", "s1", 42)),
              json::parse(R"({"op":6,"d":{"token":"T","session_id":"s1","seq":42}})"));
    EXPECT_EQ(json::parse(heartbeat_frame(std::nullopt)), json::parse(R"({"op":1,"d":null})"));
    EXPECT_EQ(json::parse(heartbeat_frame(7)), json::parse(R"({"op":1,"d":7})"));
    // A token setting with bytes that are no UTF-8 still gives a frame (the gateway refuses it).
    EXPECT_EQ(json::parse(identify_frame("T\xff"))["d"]["token"], "T\uFFFD");
}

// Each message parses; refusal is a separate step: a missing or false bot flag is accepted, a true
// one gives FromBot, empty content gives EmptyContent, and an empty or path-like channel id gives
// MalformedChannel.
TEST(MessageCreate, SaysWhichMessagesAreRefused) {
    struct Case {
        const char* d;
        std::optional<MessageRefusal> refusal;
    };
    const Case cases[] = {
        {R"({"id":"1","channel_id":"555","content":"hi","author":{"id":"9","username":"ann"}})", std::nullopt},
        {R"({"id":"1","channel_id":"555","content":"hi","author":{"id":"9","username":"ann","bot":false}})",
         std::nullopt},
        {R"({"id":"1","channel_id":"555","content":"hi","author":{"id":"9","username":"b","bot":true}})",
         MessageRefusal::FromBot},
        {R"({"id":"1","channel_id":"555","content":"","author":{"id":"9","username":"ann"}})",
         MessageRefusal::EmptyContent},
        {R"({"id":"1","channel_id":"5/../x","content":"hi","author":{"id":"9","username":"ann"}})",
         MessageRefusal::MalformedChannel},
        {R"({"id":"1","channel_id":"","content":"hi","author":{"id":"9","username":"ann"}})",
         MessageRefusal::MalformedChannel},
    };
    for (const auto& c : cases) {
        const auto message = discord_message_from_json(json::parse(c.d));
        ASSERT_TRUE(message) << c.d << ": " << message.error();
        EXPECT_EQ(refusal_of(*message), c.refusal) << c.d;
    }
}

}  // namespace
}  // namespace engine::discord_bot
