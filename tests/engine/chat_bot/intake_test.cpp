// Who a bot answers: the allowed-users lists read through the intake, with
// everything a refused sender must not cause.

#include <gtest/gtest.h>

#include "chat_bot/chat_bot_fixture.hpp"
#include "core/log.hpp"
#include "engine/chat_bot/bot.hpp"
#include "engine/chat_bot/bot_state.hpp"
#include "engine/discord_bot/discord_bot.hpp"
#include "engine/discord_bot/profile.hpp"
#include "engine/telegram_bot/profile.hpp"
#include "engine/telegram_bot/telegram_bot.hpp"
#include "support/log_capture.hpp"

namespace {

using namespace chat_bot_test;
namespace cb = engine::chat_bot;
namespace tg = engine::telegram_bot;
namespace dc = engine::discord_bot;

// The word appears only in the test messages, so a log line containing it would show that a
// refused message's text was logged.
constexpr const char* kMarker = "quokka";

class IntakeTest : public ChatBotTest {
protected:
    // Every classified message is answered with the quick reply "hi", so an admitted message shows
    // up as exactly that one text sent back.
    IntakeTest() {
        choose_claude();
        model.reply({R"({"intent":"quick_reply","reply":"hi"})"});
    }
};

TEST_F(IntakeTest, TelegramAnswersOnlyTheListedSenders) {
    struct Case {
        std::string list;
        std::optional<std::int64_t> sender;  // none: a message without a sender
        bool admitted;
    };
    // List entries are trimmed and may carry a plus sign or leading zeros. A sign after the plus,
    // an exponent form, trailing letters or a value beyond the 64-bit range matches nobody. An
    // empty list, or one of only commas, admits no one, sender 0 included.
    const Case cases[] = {
        {" 123 ,+456,abc", 123, true},
        {" 123 ,+456,abc", 456, true},
        {" 123 ,+456,abc", 789, false},
        {" 123 ,+456,abc", std::nullopt, false},
        {"0123", 123, true},
        {"-5", -5, true},
        {"+-5", -5, false},
        {",", 0, false},
        {",", std::nullopt, false},
        {"", 0, false},
        {"", 123, false},
        {"abc, 1e3, 12x", 1000, false},
        {"99999999999999999999", 0, false},
    };
    // Each case gets a fresh chat and a snapshot of the model's request count. That proves a
    // refused message sent nothing, asked nothing and left no history.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list + " / " + (c.sender ? std::to_string(*c.sender) : "none"));
        set("telegram_allowed_users", c.list);
        const auto chat = fresh_chat();
        const auto asked = model.request_count();
        // Scoped to the iteration, so each case inspects only its own log lines.
        test_support::LogCapture log(core::logger_for("Vestrel::engine::telegram_bot"));
        tg::TgMessage message{.chat = {chat}, .text = kMarker};
        if (c.sender) message.from = tg::TgUser{*c.sender};
        tg::receive_message(app, "T", message);
        if (c.admitted) {
            EXPECT_EQ(wait_for_sent(chat, 1), std::vector<std::string>{"hi"});
            continue;
        }
        EXPECT_TRUE(sent_to(chat).empty());
        EXPECT_EQ(model.request_count(), asked);
        EXPECT_EQ(cb::Bot<tg::Profile>::instance().state.get_chat_history(chat), cb::kNoHistoryText);
        for (const auto& line : log.lines()) EXPECT_EQ(line.find(kMarker), std::string::npos) << line;
        // The Telegram bot must still log the refusal, just without the message text.
        EXPECT_TRUE(log.contains("Rejected message from unauthorized user"));
    }
}

TEST_F(IntakeTest, DiscordComparesTrimmedIdsExactly) {
    struct Case {
        std::string list;
        std::string author;
        bool admitted;
    };
    // List entries are trimmed but the author id is not, so " 111" is refused. A prefix such as
    // "11" does not match. An empty author is never admitted, even by an empty or comma-only list.
    const Case cases[] = {
        {"111, 222", "111", true},  {"111, 222", "222", true}, {"111, 222", "11", false},
        {"111, 222", " 111", false}, {"111, 222", "", false},   {"", "", false},
        {",", "", false},           {" , ", "", false},        {"", "111", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list + " / '" + c.author + "'");
        set("discord_allowed_users", c.list);
        const auto channel = open_channel(fresh_chat());
        const auto asked = model.request_count();
        test_support::LogCapture log(core::logger_for("Vestrel::engine::discord_bot"));
        dc::receive_message(app, "T",
                            {.id = "m", .channel_id = channel, .content = kMarker,
                             .author = {.id = c.author, .username = "ann"}});
        if (c.admitted) {
            EXPECT_EQ(wait_for_sent(channel, 1), std::vector<std::string>{"hi"});
            continue;
        }
        EXPECT_TRUE(sent_to(channel).empty());
        EXPECT_EQ(model.request_count(), asked);
        EXPECT_EQ(cb::Bot<dc::Profile>::instance().state.get_chat_history(channel), cb::kNoHistoryText);
        for (const auto& line : log.lines()) EXPECT_EQ(line.find(kMarker), std::string::npos) << line;
    }
}

// A missing text and an empty text are both dropped without reply. The help request is then the
// only message answered, as a command and without asking the model.
TEST_F(IntakeTest, TelegramDropsAMessageWithoutText) {
    set("telegram_allowed_users", "5");
    const auto chat = fresh_chat();
    for (const auto& text : {std::optional<std::string>(), std::optional<std::string>("")})
        tg::receive_message(app, "T", {.chat = {chat}, .from = tg::TgUser{5}, .text = text});
    tg::receive_message(app, "T", {.chat = {chat}, .from = tg::TgUser{5}, .text = "help"});
    const auto sent = wait_for_sent(chat, 1);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_TRUE(sent[0].starts_with("Vestrel commands:"));
    EXPECT_EQ(model.request_count(), 0U);
}

}  // namespace
