// The bots' configuration commands: what they store, what the page is shown,
// and how a token change restarts the bot on the process clock.

#include <gtest/gtest.h>

#include "chat_bot/chat_bot_fixture.hpp"
#include "engine/chat_bot/bot_configuration.hpp"
#include "engine/discord_bot/discord_bot.hpp"
#include "engine/telegram_bot/telegram_bot.hpp"
#include "support/log_capture.hpp"
#include "support/manual_clock.hpp"

namespace {

using namespace std::chrono_literals;
using namespace chat_bot_test;
namespace cb = engine::chat_bot;
namespace tg = engine::telegram_bot;
namespace dc = engine::discord_bot;

// Installs a lifecycle that counts its launches for one test and stops the bot afterwards.
class CountingLifecycle {
public:
    // The earlier lifecycle is captured before the counting one is installed, so the destructor
    // can put it back and later tests find the bot control as it was.
    explicit CountingLifecycle(cb::BotControl& control) : control_(control), earlier_(control.lifecycle()) {
        // Each launch appends the generation it was started under. The lock is there because
        // launched() may read the list while a launch is recording.
        lifecycle_ = control.make_lifecycle([this](std::uint64_t generation) {
            std::lock_guard lock(mutex_);
            launched_.push_back(generation);
        });
        control.install_lifecycle(lifecycle_);
    }
    // Stops the counting lifecycle before reinstating the earlier one, so no loop launched during
    // the test keeps running into the next test.
    ~CountingLifecycle() {
        lifecycle_->stop();
        control_.install_lifecycle(earlier_);
    }
    // Returns a copy, so the caller can inspect the launches without holding the lock.
    std::vector<std::uint64_t> launched() const {
        std::lock_guard lock(mutex_);
        return launched_;
    }
    // Gives the test the lifecycle itself, for example to start it or to read its current
    // generation.
    cb::SwitchLifecycle& operator*() { return *lifecycle_; }

private:
    cb::BotControl& control_;
    std::shared_ptr<cb::Lifecycle> earlier_;
    std::shared_ptr<cb::SwitchLifecycle> lifecycle_;
    mutable std::mutex mutex_;
    std::vector<std::uint64_t> launched_;
};

using BotConfigurationTest = ChatBotTest;

// A 46-byte token shows only its last four bytes after the dots. Tokens of three or four bytes are
// shown whole after the dots, and an empty token gets no dots at all. In the last case the last
// four bytes would start inside a multi-byte character, so only the final three-byte character is
// kept.
TEST(MaskToken, ShowsOnlyTheLastBytesAsWholeCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string(42, 'x') + "WXYZ", "...WXYZ"},
        {"abc", "...abc"},
        {"abcd", "...abcd"},
        {"", ""},
        {"ab\xC3\xA9\xE2\x82\xAC", "...\xE2\x82\xAC"},  // "abé€": the 4th-last byte is inside "é"
    };
    for (const auto& [token, shown] : cases) EXPECT_EQ(cb::mask_token(token), shown) << token;
}

// A fresh database has neither token nor list, so every field is empty or false. The allowed-users
// list comes back verbatim with its spaces. The token reaches the page only as its last four
// characters while the secret store keeps it whole.
TEST_F(BotConfigurationTest, TheConfigurationShowsTheTokenMaskedAndTheListAsStored) {
    EXPECT_EQ(tg::get_telegram_config(*state).dump(),
              R"({"allowed_users":"","bot_running":false,"token_configured":false,"token_masked":""})");
    ASSERT_TRUE(dc::set_discord_allowed_users(*state, " 111 , 222"));
    set("discord_bot_token", "MTIz.secret.tokenQRST");
    EXPECT_EQ(dc::get_discord_config(*state).dump(),
              R"({"allowed_users":" 111 , 222","bot_running":false,"token_configured":true,"token_masked":"...QRST"})");
    EXPECT_EQ(secrets->get("discord_bot_token").value(), "MTIz.secret.tokenQRST");
}

// The manual clock controls the pause between stop and restart. After one simulated second the bot
// is still down, so the pause is longer than that. After the second advance the test polls the
// real clock for up to five seconds for the relaunch.
TEST_F(BotConfigurationTest, ANewTokenStopsTheBotAndStartsItAgainAfterThePause) {
    CountingLifecycle lifecycle(tg::control());
    test_support::ScopedManualClock clock;
    (*lifecycle).start();
    ASSERT_EQ(lifecycle.launched().size(), 1U);

    // Setting the token stops the bot at once, so the page reports it not running before any
    // simulated time passes.
    ASSERT_TRUE(tg::set_telegram_bot_token(*state, "123:abc"));
    EXPECT_FALSE(tg::get_telegram_config(*state)["bot_running"]);
    // Waits until the restart is sleeping on the manual clock, so the advances below act on that
    // sleep.
    ASSERT_TRUE(clock->wait_for_sleepers(1));
    clock->advance(1s);
    EXPECT_FALSE(tg::BOT_RUNNING());
    clock->advance(1s);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!tg::BOT_RUNNING() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(tg::get_telegram_config(*state)["bot_running"]);
    // One loop: the one launched last, under the current generation.
    const auto launched = lifecycle.launched();
    // The first launch is the explicit start above; the second is the restart triggered by the
    // token change.
    ASSERT_EQ(launched.size(), 2U);
    EXPECT_EQ(launched.back(), (*lifecycle).generation());
    EXPECT_EQ(tg::get_bot_token(*state), "123:abc");
}

// Disconnecting removes the token from both the page and get_bot_token but keeps the allowed-users
// list. No relaunch follows, so only the explicit start is counted.
TEST_F(BotConfigurationTest, DisconnectClearsTheTokenAndKeepsTheAllowedUsers) {
    CountingLifecycle lifecycle(dc::control());
    (*lifecycle).start();
    set("discord_bot_token", "tok");
    ASSERT_TRUE(dc::set_discord_allowed_users(*state, "111"));
    ASSERT_TRUE(dc::disconnect_discord_bot(*state));
    EXPECT_EQ(dc::get_discord_config(*state).dump(),
              R"({"allowed_users":"111","bot_running":false,"token_configured":false,"token_masked":""})");
    EXPECT_EQ(dc::get_bot_token(*state), std::nullopt);
    EXPECT_EQ(lifecycle.launched().size(), 1U);
}

// Whichever lifecycle drives the bot, a token change and a disconnect each log
// that a stop was requested, for both bots.
TEST_F(BotConfigurationTest, TokenChangesAndDisconnectsLogTheStopRequest) {
    // Bundles what differs between the two bots so one loop body can check both.
    struct Bot {
        cb::BotControl& control;
        std::string prefix;
        std::function<core::Result<void>()> set_token, disconnect;
    };
    Bot bots[] = {
        {tg::control(), "[TelegramBot]", [&] { return tg::set_telegram_bot_token(*state, "1:a"); },
         [&] { return tg::disconnect_telegram_bot(*state); }},
        {dc::control(), "[DiscordBot]", [&] { return dc::set_discord_bot_token(*state, "tok"); },
         [&] { return dc::disconnect_discord_bot(*state); }},
    };
    // Clock, lifecycle and log capture are scoped to one iteration, so their destructors stop that
    // bot before the next bot is tested.
    for (auto& bot : bots) {
        test_support::ScopedManualClock clock;  // the restart waits for a pause nobody ends
        CountingLifecycle lifecycle(bot.control);
        test_support::LogCapture log(bot.control.log());
        ASSERT_TRUE(bot.set_token());
        ASSERT_TRUE(bot.disconnect());
        // The restart after the token change never logs a launch here, because the manual clock is
        // never advanced.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"info " + bot.prefix + " Token updated — restarting bot",
                                                         "info " + bot.prefix + " Stop requested",
                                                         "info " + bot.prefix + " Stop requested",
                                                         "info " + bot.prefix + " Disconnected — token cleared"}))
            << bot.prefix;
    }
}

// Uses no fixture, so the state has no database connection. The setter reports that as an error
// result carrying this message.
TEST(BotConfiguration, AStoreFailureChangesNothing) {
    auto state = std::make_shared<configuration::state::AppState>();  // no database
    const auto stored = tg::set_telegram_allowed_users(*state, "1");
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error(), "Database not initialized");
}

}  // namespace
