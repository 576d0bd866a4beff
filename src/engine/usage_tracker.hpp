#pragma once
// Token usage of model calls. While a run is in progress its conversation sits in
// LLM_SESSION and every stateless call made meanwhile is counted there; otherwise
// the call goes to the process-lifetime STANDALONE_TALLY.
//
// Never hold LLM_SESSION's mutex while waiting for a model call: the call's own
// bookkeeping takes it.

#include <mutex>
#include <optional>

#include "engine/llm_providers/provider.hpp"
#include "engine/types/llm_session.hpp"
#include "entity/token_usage.hpp"

namespace engine::usage_tracker {

using entity::token_usage::TokenUsage;
using llm_providers::provider::Provider;

struct SessionSlot {
    std::mutex mutex;
    std::optional<types::LLMSession> session;
};

// The conversation of the run in progress (none between runs).
SessionSlot& LLM_SESSION();

struct StandaloneTally {
    TokenUsage usage;
    std::optional<Provider> last_provider;

    bool operator==(const StandaloneTally&) const = default;
};

// Counts one stateless call with the token counts of its reply.
void record_stateless_call(Provider provider, const TokenUsage& reply_usage);

StandaloneTally snapshot_standalone_tally();

// Adds one call's token counts to a session's usage and counts the call.
void add_call_to_session(types::LLMSession& session, const TokenUsage& reply_usage);

// The token counts of the last call this thread counted (either way above), so
// a caller can report one reply's counts whichever client served it.
TokenUsage last_call_on_this_thread();
void forget_last_call_on_this_thread();

}  // namespace engine::usage_tracker
