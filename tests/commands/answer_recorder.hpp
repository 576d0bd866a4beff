#pragma once
// Collects the answers a call receives, from any thread, and waits for them
// with a time limit.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "commands/answer_channel.hpp"

namespace commands_test {

class AnswerRecorder {
public:
    commands::AnswerChannel channel() {
        return commands::AnswerChannel([this](commands::Answer answer) {
            std::lock_guard lock(mutex_);
            answers_.push_back(std::move(answer));
            changed_.notify_all();
        });
    }

    // The first answer, waiting up to `limit` for it.
    std::optional<commands::Answer> wait(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [&] { return !answers_.empty(); })) return std::nullopt;
        return answers_.front();
    }

    std::size_t count() {
        std::lock_guard lock(mutex_);
        return answers_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<commands::Answer> answers_;
};

}  // namespace commands_test
