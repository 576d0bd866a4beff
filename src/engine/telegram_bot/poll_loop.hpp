#pragma once
// The long-polling loop of the Telegram bot: one getUpdates at a time, every
// message handed to the chat core in the order received. It runs until its stop
// token is requested or `running` turns false.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/telegram_bot/tg_message.hpp"
#include "engine/telegram_bot/poll_timings.hpp"

namespace engine::telegram_bot {

// The next update id to ask for, kept for the life of the process so that a
// restarted loop does not get the last batch again. Each bot numbers its
// updates apart, so the id is kept per bot (the part of the token before ":").
class PollOffset {
public:
    std::int64_t for_token(const std::string& token);
    void advance(const std::string& token, std::int64_t next);

private:
    std::mutex mutex_;
    std::map<std::string, std::int64_t, std::less<>> next_;
};

struct PollLoopOptions {
    PollTimings timings;
    std::string api_base;
    PollOffset* offset = nullptr;
    std::function<bool()> running;
    std::function<std::optional<std::string>()> token;
    std::function<void(const std::string& token, TgMessage message)> intake;
};

void poll_loop(const PollLoopOptions& options, std::stop_token stop);

}  // namespace engine::telegram_bot
