// Arbitrary bytes as a subscription response stream, cut into pieces of a size
// the first byte chooses: the events do not depend on where the pieces end, and
// the stream ends in a reply or an error text.
#include <chrono>
#include <vector>

#include "core/log.hpp"
#include "engine/llm_providers/openai_codex_stream.hpp"
#include "fuzz_check.hpp"
#include "net/event_stream.hpp"

namespace codex = engine::llm_providers::openai_codex;
using net::event_stream::Event;
using net::event_stream::Parser;

namespace {

// The events of `bytes` fed `piece` bytes at a time; none when the stream fails.
std::optional<std::vector<Event>> events_of(std::string_view bytes, std::size_t piece) {
    Parser parser(4096);
    std::vector<Event> events;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        auto more = parser.feed(bytes.substr(at, piece));
        if (!more) {
            FUZZ_CHECK(!more.error().empty());
            return std::nullopt;
        }
        events.insert(events.end(), more->begin(), more->end());
    }
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    core::logger_for("Vestrel::engine::llm_providers::openai_codex")->set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 16 + 1;
    const auto bytes = fuzz::as_text(data + 1, size - 1);

    const auto whole = events_of(bytes, bytes.size() + 1);
    const auto pieces = events_of(bytes, piece);
    FUZZ_CHECK(whole.has_value() == pieces.has_value());
    if (!whole) return 0;
    FUZZ_CHECK(*whole == *pieces);

    const codex::Instant start{};
    codex::ReplyStream stream(start);
    std::uint64_t handled = 0;
    for (const auto& event : *whole) {
        ++handled;
        if (auto ok = stream.on_event(event.data, start); !ok) {
            FUZZ_CHECK(!ok.error().empty());
            FUZZ_CHECK(stream.stats().events == handled);
            return 0;
        }
    }
    FUZZ_CHECK(stream.stats().events == handled);
    const auto reply = stream.finish(start);
    FUZZ_CHECK(reply || !reply.error().empty());
    return 0;
}
