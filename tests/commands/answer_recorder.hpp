#pragma once
// Collects the answers a call receives, from any thread, and waits for them
// with a time limit.

#include <chrono>
#include <condition_variable>
#include <memory>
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
    // The channel shares what it records, so an answer that comes after the
    // wait gave up lands safely.
    commands::AnswerChannel channel() {
        return commands::AnswerChannel([seen = seen_](core::Result<nlohmann::ordered_json>&& result) {
            std::lock_guard lock(seen->mutex);
            seen->answers.push_back(result ? Answer{true, result->dump()} : Answer{false, result.error()});
            seen->changed.notify_all();
        });
    }

    // The first answer, waiting up to `limit` for it: long enough for a call
    // on a busy machine, as it only ends a wait that would hang.
    std::optional<Answer> wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        std::unique_lock lock(seen_->mutex);
        if (!seen_->changed.wait_for(lock, limit, [&] { return !seen_->answers.empty(); }))
            return std::nullopt;
        return seen_->answers.front();
    }

    std::size_t count() {
        std::lock_guard lock(seen_->mutex);
        return seen_->answers.size();
    }

private:
    struct Seen {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Answer> answers;
    };
    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
};

}  // namespace commands_test
