#pragma once
// The process-wide tally of stateless calls is shared by every test in the
// program, so a test measures what its own calls added to it.

#include "engine/usage_tracker.hpp"

namespace test_support {

inline engine::usage_tracker::TokenUsage standalone_tally_now() {
    return engine::usage_tracker::snapshot_standalone_tally().usage;
}

inline engine::usage_tracker::TokenUsage tally_growth_since(const engine::usage_tracker::TokenUsage& before) {
    const auto now = standalone_tally_now();
    return {now.input_tokens - before.input_tokens, now.output_tokens - before.output_tokens,
            now.cache_read_tokens - before.cache_read_tokens,
            now.cache_creation_tokens - before.cache_creation_tokens, now.api_calls - before.api_calls};
}

}  // namespace test_support
