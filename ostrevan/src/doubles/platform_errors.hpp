#pragma once

#include <cstdint>

namespace ostrevan::doubles {

// The codes a real platform gives for the failures the doubles play (HRESULTs).
inline constexpr std::int32_t kBoundsError = static_cast<std::int32_t>(0x8000000B);
inline constexpr char16_t kBoundsMessage[] = u"The operation attempted to access data outside the valid range";
inline constexpr std::int32_t kInvalidArgument = static_cast<std::int32_t>(0x80070057);

}  // namespace ostrevan::doubles
