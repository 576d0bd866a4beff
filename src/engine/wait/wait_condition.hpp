#pragma once
// What the agent waits for after an action before it observes the screen again.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace engine::wait {

// The element count has stayed put for the threshold.
struct DomStable {
    std::uint64_t threshold_ms = 0;
};
// The count is not zero and differs from `from`.
struct ElementCountChanged {
    std::size_t from = 0;
};
// The count is not zero and at least `min_delta` away from `from`.
struct ElementCountDelta {
    std::size_t from = 0;
    std::size_t min_delta = 0;
};
// Some element text contains the selector (both lower-cased).
struct ElementPresent {
    std::string selector;
};
// No element text contains the selector (lower-cased).
struct ElementNotPresent {
    std::string selector;
};
// More than the threshold passed since the element count last changed.
struct NetworkIdle {
    std::uint64_t threshold_ms = 0;
};
// At least the duration passed since the wait began.
struct MinimumWait {
    std::chrono::milliseconds duration{0};
};

using WaitCondition = std::variant<DomStable, ElementCountChanged, ElementCountDelta, ElementPresent,
                                   ElementNotPresent, NetworkIdle, MinimumWait>;

// "DomStable { threshold_ms: 500 }", "ElementPresent { selector: \"Save\" }", ...
std::string debug_text(const WaitCondition& condition);

}  // namespace engine::wait
