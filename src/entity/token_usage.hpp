#pragma once
// Token usage of model calls: the four token counts of a reply and the number
// of calls, summed per run, per process and per user. The counters are 64-bit
// signed integers as in the usage columns of the store, and sums stop at the
// limit instead of wrapping.

#include <cstdint>
#include <initializer_list>
#include <limits>

namespace entity::token_usage {

struct TokenUsage {
    std::int64_t input_tokens = 0;
    std::int64_t output_tokens = 0;
    std::int64_t cache_read_tokens = 0;
    std::int64_t cache_creation_tokens = 0;
    std::int64_t api_calls = 0;

    constexpr TokenUsage& operator+=(const TokenUsage& other);
    bool operator==(const TokenUsage&) const = default;
};

// a + b, held at the nearest limit when the sum is beyond it.
constexpr std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

constexpr TokenUsage& TokenUsage::operator+=(const TokenUsage& other) {
    for (auto counter : {&TokenUsage::input_tokens, &TokenUsage::output_tokens, &TokenUsage::cache_read_tokens,
                         &TokenUsage::cache_creation_tokens, &TokenUsage::api_calls})
        this->*counter = saturating_add(this->*counter, other.*counter);
    return *this;
}

}  // namespace entity::token_usage
