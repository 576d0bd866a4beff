#include "window_details_collector/macos/pid_text.hpp"

#include <string_view>

namespace window_details_collector::macos {

core::Result<std::int32_t> parse_pid(std::string_view text) {
    if (text.empty()) return core::fail("cannot parse integer from empty string");
    bool negative = text.front() == '-';
    if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
    if (text.empty()) return core::fail("invalid digit found in string");
    // The digits are read one by one: the first bad digit or the first
    // overflow decides the error.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : INT32_MAX;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return core::fail("invalid digit found in string");
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) {
            return core::fail(negative ? "number too small to fit in target type"
                                       : "number too large to fit in target type");
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace window_details_collector::macos
