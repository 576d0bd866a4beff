#include "engine/telegram_bot/poll_loop.hpp"

#include <algorithm>
#include <string>

#include "core/clock.hpp"
#include "engine/telegram_bot/fetch_updates.hpp"
#include "engine/telegram_bot/transport_log.hpp"

namespace engine::telegram_bot {

namespace {

std::string_view bot_of(const std::string& token) { return std::string_view(token).substr(0, token.find(':')); }

}  // namespace

std::int64_t PollOffset::for_token(const std::string& token) {
    std::lock_guard lock(mutex_);
    auto found = next_.find(bot_of(token));
    return found == next_.end() ? 0 : found->second;
}

void PollOffset::advance(const std::string& token, std::int64_t next) {
    std::lock_guard lock(mutex_);
    next_.insert_or_assign(std::string(bot_of(token)), next);
}

void poll_loop(const PollLoopOptions& options, std::stop_token stop) {
    auto& log = transport_logger();
    const auto& timings = options.timings;
    auto wait = [&](std::chrono::milliseconds d) { core::clock().sleep_for(d, stop); };
    while (true) {
        if (stop.stop_requested() || !options.running()) {
            log->info("[TelegramBot] Stopped");
            return;
        }
        const auto token = options.token();
        if (!token) {
            wait(timings.no_token_wait);
            continue;
        }
        auto updates = fetch_updates({.api_base = options.api_base,
                                      .token = *token,
                                      .offset = options.offset->for_token(*token),
                                      .limit = timings.poll_limit,
                                      .retry_after_cap = timings.retry_after_cap},
                                     stop);
        if (!updates) {
            if (stop.stop_requested()) continue;
            log->warn("[TelegramBot] getUpdates error: {}", updates.error().text);
            wait(std::max(timings.error_wait, updates.error().retry_after.value_or(timings.error_wait)));
            continue;
        }
        // A batch received is handed on even when a stop came meanwhile: its
        // offset is then confirmed and the next loop does not get it again.
        bool ends_unconfirmed = false;
        for (auto& update : *updates) {
            if (const auto id = update.update_id) options.offset->advance(*token, *id < INT64_MAX ? *id + 1 : *id);
            ends_unconfirmed = !update.update_id;
            if (!update.unreadable.empty())
                log->warn("[TelegramBot] Skipping update {}: unreadable: {}",
                          update.update_id ? std::to_string(*update.update_id) : std::string("without a readable id"),
                          update.unreadable);
            if (update.message) options.intake(*token, std::move(*update.message));
        }
        // Only a later update moves the offset past one without a readable id,
        // and until then the service answers at once with it again.
        if (ends_unconfirmed) wait(timings.error_wait);
    }
}

}  // namespace engine::telegram_bot
