#pragma once
// Process ids travel as decimal text between observation, collection and acting.

#include <cstdint>

#include "core/result.hpp"

namespace window_details_collector::macos {

// Parses a signed 32-bit decimal number with an optional leading + or -. Errors:
// "cannot parse integer from empty string", "invalid digit found in string",
// "number too large to fit in target type", "number too small to fit in target type".
core::Result<std::int32_t> parse_pid(std::string_view text);

}  // namespace window_details_collector::macos
