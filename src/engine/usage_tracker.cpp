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

}  // namespace

SessionSlot& LLM_SESSION() {
    static SessionSlot slot;
    return slot;
}

void add_call_to_session(types::LLMSession& session, std::uint32_t input_tokens, std::uint32_t output_tokens,
                         std::uint32_t cache_read_tokens, std::uint32_t cache_creation_tokens) {
    add_saturating(session.total_input_tokens, input_tokens);
    add_saturating(session.total_output_tokens, output_tokens);
    add_saturating(session.cache_read_tokens, cache_read_tokens);
    add_saturating(session.cache_creation_tokens, cache_creation_tokens);
    add_saturating(session.api_calls, 1);
}

void record_stateless_call(std::string_view provider, std::uint32_t input_tokens, std::uint32_t output_tokens,
                           std::uint32_t cache_read_tokens, std::uint32_t cache_creation_tokens) {
    {
        auto& slot = LLM_SESSION();
        std::lock_guard lock(slot.mutex);
        if (slot.session) {
            add_call_to_session(*slot.session, input_tokens, output_tokens, cache_read_tokens,
                                cache_creation_tokens);
            logger()->debug("usage_tracker: folded stateless {} call into active session (+{}in/+{}out/+{}cR/+{}cC)",
                            provider, input_tokens, output_tokens, cache_read_tokens, cache_creation_tokens);
            return;
        }
    }
    auto& slot = STANDALONE_TALLY();
    std::lock_guard lock(slot.mutex);
    auto& tally = slot.tally;
    add_saturating(tally.input_tokens, input_tokens);
    add_saturating(tally.output_tokens, output_tokens);
    add_saturating(tally.cache_read_tokens, cache_read_tokens);
    add_saturating(tally.cache_creation_tokens, cache_creation_tokens);
    add_saturating(tally.calls, 1);
    tally.last_provider = provider;
    logger()->debug("usage_tracker: standalone {} call (+{}in/+{}out) \u2014 no active session", provider,
                    input_tokens, output_tokens);
}

StandaloneTally snapshot_standalone_tally() {
    auto& slot = STANDALONE_TALLY();
    std::lock_guard lock(slot.mutex);
    return slot.tally;
}

}  // namespace engine::usage_tracker
