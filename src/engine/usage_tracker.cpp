/*
 * Counts each model call exactly once. A stateless call goes into the active run's session when
 * LLM_SESSION holds one, and otherwise into the process-wide standalone tally; each place is
 * changed only under its own mutex. Every count also records the call's token counts in a
 * per-thread variable, so the caller can read back what the reply cost.
 */
#include "engine/usage_tracker.hpp"

#include "core/log.hpp"

namespace engine::usage_tracker {
namespace {

const auto& logger() {
    static auto log = core::logger_for("Vestrel::engine::usage_tracker");
    return log;
}

struct TallySlot {
    std::mutex mutex;
    StandaloneTally tally;
};

TallySlot& STANDALONE_TALLY() {
    static TallySlot slot;
    return slot;
}

// Thread-local, so concurrent calls on different threads each read back their own last count.
thread_local TokenUsage last_call;

// The reply's token counts as the usage of one call.
TokenUsage one_call(TokenUsage reply_usage) {
    // Whatever api_calls the reply carried is overwritten with 1, so each addition counts one
    // call.
    reply_usage.api_calls = 1;
    last_call = reply_usage;
    return reply_usage;
}

}  // namespace

SessionSlot& LLM_SESSION() {
    static SessionSlot slot;
    return slot;
}

void add_call_to_session(types::LLMSession& session, const TokenUsage& reply_usage) {
    session.usage += one_call(reply_usage);
}

void record_stateless_call(Provider provider, const TokenUsage& reply_usage) {
    const auto name = llm_providers::provider::provider_name(provider);
    {
        auto& slot = LLM_SESSION();
        std::lock_guard lock(slot.mutex);
        if (slot.session) {
            add_call_to_session(*slot.session, reply_usage);
            logger()->debug("usage_tracker: folded stateless {} call into active session (+{}in/+{}out/+{}cR/+{}cC)",
                            name, reply_usage.input_tokens, reply_usage.output_tokens, reply_usage.cache_read_tokens,
                            reply_usage.cache_creation_tokens);
            // A call folded into the session is left out of the standalone tally.
            return;
        }
    }
    auto& slot = STANDALONE_TALLY();
    std::lock_guard lock(slot.mutex);
    slot.tally.usage += one_call(reply_usage);
    // Overwritten at every call, so it names the provider of the most recent standalone call.
    slot.tally.last_provider = provider;
    logger()->debug("usage_tracker: standalone {} call (+{}in/+{}out) \u2014 no active session", name,
                    reply_usage.input_tokens, reply_usage.output_tokens);
}

TokenUsage last_call_on_this_thread() { return last_call; }

void forget_last_call_on_this_thread() { last_call = {}; }

StandaloneTally snapshot_standalone_tally() {
    auto& slot = STANDALONE_TALLY();
    std::lock_guard lock(slot.mutex);
    // Returns a copy taken under the lock, which callers can read without holding the mutex.
    return slot.tally;
}

}  // namespace engine::usage_tracker
