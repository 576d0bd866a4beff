/*
 * Keeps a caller's sink until the first answer and then empties it. Moves pass the sink on and
 * leave the source empty. A channel that is destroyed, or overwritten by a move, while still
 * pending rejects with a fixed text.
 */
#include "commands/answer_channel.hpp"

#include <nlohmann/json.hpp>
#include <utility>

namespace commands {

namespace {
constexpr const char* kDropped = "The command ended without an answer";
}

AnswerChannel::AnswerChannel(Sink sink) : sink_(std::move(sink)) {}

AnswerChannel::AnswerChannel(AnswerChannel&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}

AnswerChannel& AnswerChannel::operator=(AnswerChannel&& other) noexcept {
    if (this != &other) {
        if (pending()) reject(kDropped);
        sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
}

AnswerChannel::~AnswerChannel() {
    if (pending()) reject(kDropped);
}

void AnswerChannel::answer(core::Result<nlohmann::ordered_json>&& result) {
    if (!sink_) return;
    // The sink is emptied before it is called, so a second answer, even one made from inside the
    // sink, finds nothing and does nothing.
    auto sink = std::exchange(sink_, nullptr);
    sink(std::move(result));
}

void AnswerChannel::reject(std::string failure) { answer(core::fail(std::move(failure))); }

}  // namespace commands
