#pragma once
// A bot's process-wide chat state, keyed by its chat key (the Telegram chat id,
// the Discord channel id): the last exchanges of each chat for the router, the
// busy flag of each chat, and the two single-slot pending records. Each part has
// its own lock, held for one operation and never across a wait, a model call or
// another of these locks. Entries are never removed.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/guarded.hpp"

namespace engine::chat_bot {

inline constexpr std::size_t kHistoryLength = 8;
inline constexpr std::string_view kNoHistoryText = "(No prior conversation in this session)";

// The run a chat started, from the moment the run slot admitted it until it
// ended: its questions go to that chat, and the chat's next message after a
// question answers it.
template <class Key>
struct PendingRun {
    Key chat{};
    std::string token;
    std::uint64_t run = 0;  // the run slot's number for it
    bool question_asked = false;  // a question of the run waits for its answer
};

// The request a chat was asked a question about before any task was created.
template <class Key>
struct PendingRequest {
    Key chat{};
    std::string request;
};

template <class Key>
class BotState {
public:
    // Appends to the chat's history, keeping its last kHistoryLength entries.
    void record_message(const Key& chat, std::string role, std::string text) {
        std::lock_guard lock(history_.mutex);
        auto& entries = history_.value[chat];
        entries.emplace_back(std::move(role), std::move(text));
        if (entries.size() > kHistoryLength) entries.pop_front();
    }

    // "role: text" lines, oldest first, or kNoHistoryText.
    std::string get_chat_history(const Key& chat) {
        std::lock_guard lock(history_.mutex);
        auto found = history_.value.find(chat);
        if (found == history_.value.end() || found->second.empty()) return std::string(kNoHistoryText);
        std::string out;
        for (const auto& [role, text] : found->second) {
            if (!out.empty()) out += '\n';
            out += fmt::format("{}: {}", role, text);
        }
        return out;
    }

    bool is_busy(const Key& chat) {
        std::lock_guard lock(busy_.mutex);
        auto found = busy_.value.find(chat);
        return found != busy_.value.end() && found->second;
    }

    void set_busy(const Key& chat, bool busy) {
        std::lock_guard lock(busy_.mutex);
        busy_.value[chat] = busy;
    }

    void set_pending_run(PendingRun<Key> pending) {
        std::lock_guard lock(pending_run_.mutex);
        pending_run_.value = std::move(pending);
    }
    // Empties the slot only while it still names `run`: a later run of another
    // chat keeps its own record.
    void clear_pending_run(std::uint64_t run) {
        std::lock_guard lock(pending_run_.mutex);
        if (pending_run_.value && pending_run_.value->run == run) pending_run_.value.reset();
    }
    std::optional<PendingRun<Key>> pending_run() {
        std::lock_guard lock(pending_run_.mutex);
        return pending_run_.value;
    }
    // The run `run` asked its chat a question.
    void mark_question_asked(std::uint64_t run) {
        std::lock_guard lock(pending_run_.mutex);
        if (pending_run_.value && pending_run_.value->run == run) pending_run_.value->question_asked = true;
    }
    // The run of `chat` with a question waiting, which this message answers (so
    // the next message is no answer); none when no question waits.
    std::optional<PendingRun<Key>> take_question(const Key& chat) {
        std::lock_guard lock(pending_run_.mutex);
        auto& pending = pending_run_.value;
        if (!pending || !(pending->chat == chat) || !pending->question_asked) return std::nullopt;
        pending->question_asked = false;
        return pending;
    }

    void set_pending_request(PendingRequest<Key> pending) {
        std::lock_guard lock(pending_request_.mutex);
        pending_request_.value = std::move(pending);
    }
    // Takes the record out when it belongs to `chat`; another chat's stays.
    std::optional<std::string> take_pending_request(const Key& chat) {
        std::lock_guard lock(pending_request_.mutex);
        if (!pending_request_.value || !(pending_request_.value->chat == chat)) return std::nullopt;
        return std::exchange(pending_request_.value, std::nullopt)->request;
    }

private:
    core::Guarded<std::map<Key, std::deque<std::pair<std::string, std::string>>>> history_;
    core::Guarded<std::map<Key, bool>> busy_;
    core::Guarded<std::optional<PendingRun<Key>>> pending_run_;
    core::Guarded<std::optional<PendingRequest<Key>>> pending_request_;
};

}  // namespace engine::chat_bot
