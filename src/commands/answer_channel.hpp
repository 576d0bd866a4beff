#pragma once
// The way back to the caller of one command: answers exactly once, with a JSON
// value or a failure text. Move-only, so it always has exactly one owner; an
// owner that goes away without answering (a task dropped at shutdown) answers
// with a failure, so no caller waits for ever.
//
// Includes the full JSON header: the channel holds a function over JSON results.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"

namespace commands {

class AnswerChannel {
public:
    using Sink = std::move_only_function<void(core::Result<nlohmann::ordered_json>&& answer)>;

    AnswerChannel() = default;
    explicit AnswerChannel(Sink sink);
    AnswerChannel(AnswerChannel&& other) noexcept;
    AnswerChannel& operator=(AnswerChannel&& other) noexcept;
    AnswerChannel(const AnswerChannel&) = delete;
    AnswerChannel& operator=(const AnswerChannel&) = delete;
    ~AnswerChannel();

    void answer(core::Result<nlohmann::ordered_json>&& result);
    void reject(std::string failure);
    // True until the channel has answered (false when it never had a caller).
    bool pending() const { return static_cast<bool>(sink_); }

private:
    Sink sink_;
};

}  // namespace commands
