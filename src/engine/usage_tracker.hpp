#pragma once
// Token usage of model calls. While a run is in progress its conversation sits in
// LLM_SESSION and every stateless call made meanwhile is counted there; otherwise
// the call goes to the process-lifetime STANDALONE_TALLY.
//
// Never hold LLM_SESSION's mutex while waiting for a model call: the call's own
// bookkeeping takes it.

#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/types/llm_session.hpp"

namespace engine::usage_tracker {

struct SessionSlot {
    std::mutex mutex;
    std::optional<types::LLMSession> session;
};

// The conversation of the run in progress (none between runs).
SessionSlot& LLM_SESSION();

struct StandaloneTally {
    std::uint64_t input_tokens = 0;
    std::uint64_t output_tokens = 0;
    std::uint64_t cache_read_tokens = 0;
    std::uint64_t cache_creation_tokens = 0;
    std::uint64_t calls = 0;
    std::string last_provider;

    bool operator==(const StandaloneTally&) const = default;
};

// Counts one stateless call ("claude", "openai", "grok", "gemini", "proxy",
// "openai-codex"); all counters saturate instead of wrapping.
void record_stateless_call(std::string_view provider, std::uint32_t input_tokens, std::uint32_t output_tokens,
                           std::uint32_t cache_read_tokens, std::uint32_t cache_creation_tokens);

StandaloneTally snapshot_standalone_tally();

// Adds `amount` to `counter`, staying at the maximum instead of wrapping.
template <class Counter>
void add_saturating(Counter& counter, std::uint64_t amount) {
    constexpr auto max = std::numeric_limits<Counter>::max();
    counter = (amount >= static_cast<std::uint64_t>(max - counter)) ? max : static_cast<Counter>(counter + amount);
}

// Adds one call's usage to a session's counters (saturating) and counts the call.
void add_call_to_session(types::LLMSession& session, std::uint32_t input_tokens, std::uint32_t output_tokens,
                         std::uint32_t cache_read_tokens, std::uint32_t cache_creation_tokens);

}  // namespace engine::usage_tracker
