/*
 * Checks read_tg_response, which turns a Bot API reply body into ok, a list of updates with
 * optional messages, and retry_after. A body that is not a reply object is refused as a whole.
 * Inside a good reply, an update that cannot be read is kept alone: it keeps its update_id if an
 * integer one is readable, gets no message, and carries a non-empty unreadable reason, so the poll
 * offset can still move past it. The UTF-8 checks accept literal and escaped U+FFFD and whole
 * surrogate pairs, refuse only the one update for lone or misordered surrogates, and ignore
 * invalid bytes outside the text.
 */
#include "engine/telegram_bot/updates_reply.hpp"

#include <gtest/gtest.h>

namespace engine::telegram_bot {
namespace {

// Update 42 carries only an edited_message, so it has no message. Update 43's message has neither
// from nor text, and both read as empty. The negative chat id -100 is read as it is.
TEST(TgResponse, ReadsUpdatesInOrderWithTheirMessages) {
    const auto reply = read_tg_response(
        R"({"ok":true,"result":[)"
        R"({"update_id":41,"message":{"message_id":1,"chat":{"id":-100},"from":{"id":123},"text":"hello"}},)"
        R"({"update_id":42,"edited_message":{"chat":{"id":5}}},)"
        R"({"update_id":43,"message":{"chat":{"id":7}}}]})");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE(reply->ok);
    ASSERT_EQ(reply->result.size(), 3u);
    const auto& first = reply->result[0];
    EXPECT_EQ(first.update_id, 41);
    ASSERT_TRUE(first.message);
    EXPECT_EQ(first.message->chat.id, -100);
    ASSERT_TRUE(first.message->from);
    EXPECT_EQ(first.message->from->id, 123);
    EXPECT_EQ(first.message->text, "hello");
    EXPECT_FALSE(reply->result[1].message);
    ASSERT_TRUE(reply->result[2].message);
    EXPECT_FALSE(reply->result[2].message->from);
    EXPECT_FALSE(reply->result[2].message->text);
}

// A message of a shape the bot cannot read must not stop the offset from
// moving past it, or every later poll would fail on the same update.
TEST(TgResponse, AnUnreadableMessageLeavesItsUpdateWithoutOne) {
    const auto reply =
        read_tg_response(R"({"ok":true,"result":[{"update_id":9,"message":{"chat":{"id":"x"}}},{"update_id":10}]})");
    ASSERT_TRUE(reply) << reply.error();
    ASSERT_EQ(reply->result.size(), 2u);
    EXPECT_EQ(reply->result[0].update_id, 9);
    EXPECT_FALSE(reply->result[0].message);
    EXPECT_NE(reply->result[0].unreadable, "");
    EXPECT_EQ(reply->result[1].unreadable, "");
}

TEST(TgResponse, ReadsRefusalsWithTheirWait) {
    // A refusal is still a reply: ok is false, and retry_after is taken from parameters.
    const auto reply = read_tg_response(
        R"({"ok":false,"error_code":429,"description":"Too Many Requests","parameters":{"retry_after":7}})");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->retry_after, 7);
    const auto plain = read_tg_response(R"({"ok":true})");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->result.empty());
    // Without parameters, retry_after stays a JSON null rather than 0, and a missing result reads
    // as an empty list.
    EXPECT_TRUE(plain->retry_after.is_null());
}

TEST(TgResponse, RefusesWhatIsNoReply) {
    // In order, these are refused: an empty body, text that is not JSON, an array instead of an
    // object, a reply without ok, an ok that is not boolean, a result that is an object, and a
    // stray 0xFF byte that breaks the JSON.
    const char* const bodies[] = {
        "",
        "not json",
        "[]",
        R"({"result":[]})",
        R"({"ok":"yes"})",
        R"({"ok":true,"result":{}})",
        "{\"ok\":true,\"result\":[]\xff}",
    };
    for (const char* body : bodies) EXPECT_FALSE(read_tg_response(body)) << body;
}

// An update that cannot be read refuses itself only: the updates around it are
// read as they are (even where their texts hold U+FFFD themselves, written out
// or escaped), and the one after it moves the offset past it.
TEST(TgResponse, AnUpdateThatCannotBeReadIsSkippedAlone) {
    // id is nullopt where no integer update_id can be read: a string, a missing field, 1.5, or
    // 18446744073709551615, which is past the int64 range. Such an update cannot move the offset
    // itself, so update 13 after it does.
    struct Case {
        std::string update;
        std::optional<std::int64_t> id;
        std::string unreadable;
    };
    const Case cases[] = {
        {R"({"update_id":"12"})", std::nullopt, "invalid type for field `update_id`"},
        {R"({"message":{"chat":{"id":1}}})", std::nullopt, "missing field `update_id`"},
        {R"({"update_id":1.5})", std::nullopt, "invalid type for field `update_id`"},
        {R"({"update_id":18446744073709551615})", std::nullopt, "invalid type for field `update_id`"},
        {R"([12])", std::nullopt, "invalid type for an update"},
        {"{\"update_id\":12,\"message\":{\"chat\":{\"id\":1},\"text\":\"bad \xC3\x28 byte\"}}", 12,
         "message text is not valid UTF-8"},
        // Escapes of half a surrogate pair, which no parse accepts.
        {R"({"update_id":12,"message":{"chat":{"id":1},"text":"lone \ud800"}})", 12,
         "message text is not valid UTF-8"},
        {R"({"update_id":12,"message":{"chat":{"id":1},"text":"\uDBFFx"}})", 12,
         "message text is not valid UTF-8"},
        {R"({"update_id":12,"message":{"chat":{"id":1},"text":"\udc00\ud83d"}})", 12,
         "message text is not valid UTF-8"},
        {R"({"update_id":12,"message":{"chat":{"id":1},"text":"\ud83d\u0041"}})", 12,
         "message text is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.update);
        // The neighbours hold U+FFFD as raw bytes in update 11 and as escapes in both letter cases
        // in update 13. Replacement characters already present in a text are not taken for
        // decoding errors.
        const auto reply = read_tg_response(
            R"({"ok":true,"result":[{"update_id":11,"message":{"chat":{"id":1},"text":"before )"
            "\xEF\xBF\xBD"
            R"("}},)" +
            c.update + R"(,{"update_id":13,"message":{"chat":{"id":1},"text":"after \ufffd \uFFFD"}}]})");
        ASSERT_TRUE(reply) << reply.error();
        ASSERT_EQ(reply->result.size(), 3u);
        ASSERT_TRUE(reply->result[0].message);
        EXPECT_EQ(reply->result[0].message->text, "before \xEF\xBF\xBD");
        EXPECT_EQ(reply->result[1].update_id, c.id);
        EXPECT_FALSE(reply->result[1].message);
        EXPECT_EQ(reply->result[1].unreadable, c.unreadable);
        EXPECT_EQ(reply->result[2].update_id, 13);
        ASSERT_TRUE(reply->result[2].message);
        EXPECT_EQ(reply->result[2].message->text, "after \xEF\xBF\xBD \xEF\xBF\xBD");
    }
}

// Whole pairs and escaped backslashes are no lone surrogates.
TEST(TgResponse, SurrogatePairsAndEscapedBackslashesAreReadAsWritten) {
    const auto reply = read_tg_response(
        R"({"ok":true,"result":[{"update_id":5,"message":{"chat":{"id":1},"text":"\ud83d\ude00 \\ud800 \\\ud83d\ude00"}}]})");
    ASSERT_TRUE(reply) << reply.error();
    ASSERT_TRUE(reply->result.at(0).message);
    EXPECT_EQ(reply->result[0].message->text, "\xF0\x9F\x98\x80 \\ud800 \\\xF0\x9F\x98\x80");
}

TEST(TgResponse, BytesThatAreNotUtf8ElsewhereLeaveTheMessageReadable) {
    // The 0xFF byte sits in the chat title, which is not checked; the text "café" is read
    // normally.
    const auto reply = read_tg_response(
        "{\"ok\":true,\"result\":[{\"update_id\":5,\"message\":{\"chat\":{\"id\":1,\"title\":\"\xff\"},"
        "\"text\":\"caf\xC3\xA9\"}}]}");
    ASSERT_TRUE(reply) << reply.error();
    ASSERT_TRUE(reply->result.at(0).message);
    EXPECT_EQ(reply->result[0].message->text, "caf\xC3\xA9");
}

}  // namespace
}  // namespace engine::telegram_bot
