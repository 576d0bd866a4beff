// The bridge's wire records, the pairing code and the event ring.

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "engine/remote_bridge/bridge_messages.hpp"
#include "engine/remote_bridge/event_ring.hpp"
#include "engine/remote_bridge/pairing_code.hpp"

namespace engine::remote_bridge {
namespace {

using namespace std::chrono;

TEST(BridgeCommandReading, AcceptsTheShapeAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        bool is_command;
        const char* type = "";
    };
    // A command must be a JSON object with a string type. id and timestamp must be strings or
    // null, and pairing_code a string or null. A key repeated at any depth refuses the whole text,
    // while unknown extra fields are allowed.
    const Case cases[] = {
        {R"({"type":"auth","pairing_code":"ABC234"})", true, "auth"},
        {R"({"type":"ping","id":null,"timestamp":null,"pairing_code":null,"payload":null})", true, "ping"},
        {R"({"type":"ping","id":"c1","timestamp":"t","extra":[1,2]})", true, "ping"},
        {R"({"type":"get_history","payload":{"limit":5}})", true, "get_history"},
        {R"({"id":"c1"})", false},
        {R"({"type":7})", false},
        {R"({"type":"ping","id":3})", false},
        {R"({"type":"ping","timestamp":1.5})", false},
        {R"({"type":"auth","pairing_code":123456})", false},
        {R"({"type":"ping","type":"auth"})", false},
        {R"({"type":"execute_task","payload":{"automation_id":1,"automation_id":2}})", false},
        {R"(["type","ping"])", false},
        {"ping", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto command = read_bridge_command(c.text);
        EXPECT_EQ(command.has_value(), c.is_command) << c.text;
        // The type is compared only for texts that were expected to parse and did.
        if (command && c.is_command) {
            EXPECT_EQ(command->type, c.type) << c.text;
        }
    }
}

TEST(BridgeCommandReading, KeepsTheCodeAndThePayload) {
    // The code is kept as sent, in lower case, not normalised.
    auto command = read_bridge_command(R"({"type":"auth","pairing_code":"abc234","payload":{"x":[1]}})");
    ASSERT_TRUE(command) << command.error();
    EXPECT_EQ(command->pairing_code, "abc234");
    EXPECT_EQ(command->payload, nlohmann::json::parse(R"({"x":[1]})"));
    auto bare = read_bridge_command(R"({"type":"ping"})");
    ASSERT_TRUE(bare);
    // Without a payload the field is JSON null, and without a code pairing_code is empty.
    EXPECT_TRUE(bare->payload.is_null());
    EXPECT_FALSE(bare->pairing_code);
}

TEST(BridgeEventText, TypePayloadTimestampInOrderWithUtcFractionAsNeeded) {
    const auto base = sys_days{2025y / 3 / 4} + 10h + 11min + 12s;
    struct Case {
        system_clock::duration fraction;
        const char* stamp;
    };
    // Stamps are UTC with "+00:00". A zero fraction is left out; otherwise the fraction is printed
    // at millisecond, microsecond or nanosecond width as needed and zero-padded, so 5 ms prints
    // ".005".
    const Case cases[] = {
        {0ns, "2025-03-04T10:11:12+00:00"},
        {123ms, "2025-03-04T10:11:12.123+00:00"},
        {123456us, "2025-03-04T10:11:12.123456+00:00"},
        {duration_cast<system_clock::duration>(123456789ns), "2025-03-04T10:11:12.123456789+00:00"},
        {5ms, "2025-03-04T10:11:12.005+00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(bridge_timestamp(base + c.fraction), c.stamp);

    const BridgeEvent event{"pong", nlohmann::json{{"b", 1}, {"a", 2}}, "T"};
    // Top-level keys come out in the order type, payload, timestamp, while payload keys come out
    // sorted, "a" before "b".
    EXPECT_EQ(event.to_text(), R"({"type":"pong","payload":{"a":2,"b":1},"timestamp":"T"})");
}

TEST(PairingCode, SixCharactersOfTheAlphabet) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string code = new_pairing_code();
        ASSERT_EQ(code.size(), kPairingCodeLength);
        for (char c : code) ASSERT_NE(kPairingAlphabet.find(c), std::string_view::npos) << code;
        seen.insert(code);
    }
    // More than 190 distinct codes out of 200 shows that codes rarely repeat.
    EXPECT_GT(seen.size(), 190u);
}

TEST(PairingCode, MatchesOnlyTheSameLettersInEitherCase) {
    struct Case {
        const char* offered;
        bool matches;
    };
    // Matching ignores case but nothing else: there is no trimming, and the length must be equal.
    const Case cases[] = {
        {"AB3XY9", true}, {"ab3xy9", true}, {"aB3xY9", true}, {" AB3XY9", false},
        {"AB3XY9 ", false}, {"AB3XY", false}, {"AB3XY99", false}, {"", false}, {"AB3XY8", false},
    };
    for (const auto& c : cases) EXPECT_EQ(codes_match(c.offered, "AB3XY9"), c.matches) << '"' << c.offered << '"';
}

TEST(EventRing, ASubscriberSeesLaterTextsInOrderAndALaggardSkipsToTheOldestKept) {
    // The ring keeps 4 texts, and the reader subscribed after "before" never sees it. The reader's
    // wake callback runs once per publish: 3 after e0–e2, then 297 more for e3–e299, 300 in all.
    // "after" adds none because the reader was dropped. The laggard, never reading, resumes at
    // e296, the oldest of the four kept (e296–e299), and so does the reader.
    EventRing ring(4);
    ring.publish("before");
    int wakes = 0;
    auto reader = ring.subscribe([&] { ++wakes; });
    auto laggard = ring.subscribe();
    for (int i = 0; i < 3; ++i) ring.publish("e" + std::to_string(i));
    EXPECT_EQ(wakes, 3);
    EXPECT_EQ(reader->next(), "e0");
    EXPECT_EQ(reader->next(), "e1");
    EXPECT_EQ(reader->next(), "e2");
    EXPECT_FALSE(reader->next());
    for (int i = 3; i < 300; ++i) ring.publish("e" + std::to_string(i));
    EXPECT_EQ(laggard->next(), "e296");
    EXPECT_EQ(laggard->next(), "e297");
    EXPECT_EQ(reader->next(), "e296");
    reader.reset();
    ring.publish("after");
    EXPECT_EQ(wakes, 300);
}

}  // namespace
}  // namespace engine::remote_bridge
