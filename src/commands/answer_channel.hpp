#pragma once
// The way back to the caller of one command: answers exactly once, with a JSON
// value or a failure text. Move-only, so it always has exactly one owner; an
// owner that goes away without answering (a task dropped at shutdown) answers
// with a failure, so no caller waits for ever.

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace commands {

struct Answer {
    bool ok = false;
    std::string text;  // the JSON text of the value when ok, else the failure text
};

class AnswerChannel {
public:
    using Sink = std::function<void(Answer)>;

    AnswerChannel() = default;
    explicit AnswerChannel(Sink sink);
    AnswerChannel(AnswerChannel&& other) noexcept;
    AnswerChannel& operator=(AnswerChannel&& other) noexcept;
    AnswerChannel(const AnswerChannel&) = delete;
    AnswerChannel& operator=(const AnswerChannel&) = delete;
    ~AnswerChannel();

    void resolve(const nlohmann::json& value);
    void reject(std::string failure);
    // True until the channel has answered (or when it never had a caller).
    bool pending() const { return static_cast<bool>(sink_); }

private:
    void send(Answer answer);
    Sink sink_;
};

}  // namespace commands
