/*
 * Tests the incremental event-stream parser. Text fed in any split must give the same events. The
 * cases cover data lines joined with LF, skipped comments and unknown fields, event types, LF,
 * CRLF and lone-CR line ends, a leading byte-order mark, and events held back until a blank line.
 * The parser also rejects lines or events longer than its size limit.
 */
#include "net/event_stream.hpp"

#include <gtest/gtest.h>

namespace {

using net::event_stream::Event;
using net::event_stream::Parser;

// Feeds `pieces` one after another and collects every event.
std::vector<Event> read_all(const std::vector<std::string>& pieces, Parser parser = Parser()) {
    // The parser is taken by value, so each call starts from the state it is given. A failing
    // piece is reported, its events are skipped, and feeding continues with the next piece.
    std::vector<Event> events;
    for (const auto& piece : pieces) {
        auto more = parser.feed(piece);
        EXPECT_TRUE(more.has_value()) << more.error();
        if (more) events.insert(events.end(), more->begin(), more->end());
    }
    return events;
}

TEST(EventStream, EventsWhateverTheSplit) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<Event> events;
    };
    // Each expected Event is {type, data}; the type is "message" whenever no event field came
    // before the data.
    const Case cases[] = {
        {"one piece", {"data: {\"a\":1}\n\n"}, {{"message", "{\"a\":1}"}}},
        {"split inside a line", {"da", "ta: he", "llo\n", "\n"}, {{"message", "hello"}}},
        {"two events in one piece", {"data: a\n\ndata: b\n\n"}, {{"message", "a"}, {"message", "b"}}},
        {"multi-line data joined with LF",
         {"data: one\ndata: two\ndata:three\n\n"},
         {{"message", "one\ntwo\nthree"}}},
        {"comments and unknown fields skipped",
         {": keep-alive\nid: 7\nretry: 10\nfoo: x\ndata: d\n\n"},
         {{"message", "d"}}},
        {"event type", {"event: response.completed\ndata: {}\n\n"}, {{"response.completed", "{}"}}},
        {"CRLF line ends", {"data: a\r\n\r\ndata: b\r\n\r\n"}, {{"message", "a"}, {"message", "b"}}},
        {"CRLF split between pieces", {"data: a\r", "\n\r", "\n"}, {{"message", "a"}}},
        {"CR alone ends a line", {"data: a\r\rdata: b\r\r"}, {{"message", "a"}, {"message", "b"}}},
        {"event without data dropped", {"event: ping\n\ndata: x\n\n"}, {{"message", "x"}}},
        {"empty data line is an event", {"data:\n\n"}, {{"message", ""}}},
        {"only one blank after the colon removed", {"data:  two blanks\n\n"}, {{"message", " two blanks"}}},
        {"field without colon", {"data\n\n"}, {{"message", ""}}},
        {"byte-order mark split", {"\xEF", "\xBB\xBF", "data: x\n\n"}, {{"message", "x"}}},
        {"unfinished event kept back", {"data: x\n"}, {}},
        {"closing marker is data like any other", {"data: [DONE]\n\n"}, {{"message", "[DONE]"}}},
    };
    // Each case gets a fresh default parser, and the case name is printed when its events differ.
    for (const auto& c : cases) EXPECT_EQ(read_all(c.pieces), c.events) << c.name;
}

TEST(EventStream, ByteByByteGivesTheSameEvents) {
    // One stream mixes a byte-order mark, a comment, CRLF lines with an event type and two data
    // lines, then an LF-ended event.
    const std::string stream = "\xEF\xBB\xBF: hi\r\nevent: e\r\ndata: 1\r\ndata: 2\r\n\r\ndata: 3\n\n";
    std::vector<std::string> bytes;
    // Feeding one byte at a time tries every possible split, including inside the CRLF pairs and
    // the byte-order mark.
    for (char c : stream) bytes.emplace_back(1, c);
    EXPECT_EQ(read_all(bytes), read_all({stream}));
    EXPECT_EQ(read_all({stream}), (std::vector<Event>{{"e", "1\n2"}, {"message", "3"}}));
}

TEST(EventStream, LinesAndEventsBeyondTheLimitFail) {
    Parser line_parser(16);
    EXPECT_TRUE(line_parser.feed("data: 0123456").has_value());
    auto too_long = line_parser.feed("789abcdef");
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error(), "event stream line longer than 16 bytes");

    Parser event_parser(16);
    // Each line holds 16 bytes before its newline, not longer than the limit, but together they
    // make an event past 16 bytes. The error therefore comes before any blank line ends the event.
    auto too_much = event_parser.feed("data: 0123456789\ndata: 0123456789\n");
    ASSERT_FALSE(too_much.has_value());
    EXPECT_EQ(too_much.error(), "event stream event longer than 16 bytes");
}

}  // namespace
