#pragma once
// Collects the answers a call receives, from any thread, and waits for them
// with a time limit.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "commands/answer_channel.hpp"

namespace commands_test {

struct Answer {
    bool ok = false;
    std::string text;  // the value's JSON text when ok, else the failure text
};

class AnswerRecorder {
public:
    commands::AnswerChannel channel() {
        return commands::AnswerChannel([this](core::Result<nlohmann::ordered_json>&& result) {
            std::lock_guard lock(mutex_);
            answers_.push_back(result ? Answer{true, result->dump()} : Answer{false, result.error()});
            changed_.notify_all();
        });
    }

    // The first answer, waiting up to `limit` for it.
    std::optional<Answer> wait(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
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
    std::vector<Answer> answers_;
};

}  // namespace commands_test
