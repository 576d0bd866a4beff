#pragma once
// The events of one ChatGPT-subscription response stream, handled as they arrive:
// text deltas build the reply, the completion event brings the usage (and the
// text, when no delta did), a failure event ends the call. Only the data of
// each event is read; its JSON "type" says what it is.
//
//   ReplyStream stream(now);
//   for (each event) TRY_VOID(stream.on_event(event.data, now));
//   auto reply = TRY(stream.finish(now));

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace engine::llm_providers::openai_codex {

using Instant = std::chrono::steady_clock::time_point;

struct CodexReply {
    std::string text;
    std::int64_t input_tokens = 0;
    std::int64_t output_tokens = 0;
    std::int64_t reasoning_tokens = 0;
    std::int64_t cached_tokens = 0;

    bool operator==(const CodexReply&) const = default;
};

// What the stream has brought so far, for the texts that describe it.
struct StreamStats {
    Instant started;
    std::uint64_t events = 0;
    std::uint64_t deltas = 0;
    std::uint64_t bytes = 0;  // of the events' data, held at the maximum
    std::string last_type = "<none>";
    std::optional<Instant> last_event;

    // Seconds since the stream began, with one decimal.
    std::string seconds_since_start(Instant now) const;
    // The time since the last event ("none" before the first).
    std::string last_event_age(Instant now) const;
};

class ReplyStream {
public:
    explicit ReplyStream(Instant started) { stats_.started = started; }

    // Handles one event's data; the error of a failure event ends the call.
    // Data that is not a JSON object (a closing marker) is counted and skipped.
    core::Result<void> on_event(std::string_view data, Instant now);

    // The reply once the server has ended the stream: the text trimmed, when a
    // completion event or some text came; an error otherwise.
    core::Result<CodexReply> finish(Instant now) const;

    const StreamStats& stats() const { return stats_; }

private:
    StreamStats stats_;
    CodexReply reply_;
    bool completed_ = false;
};

// A duration as "900s", or "250ms" when not whole seconds.
std::string format_duration(std::chrono::milliseconds d);

}  // namespace engine::llm_providers::openai_codex
