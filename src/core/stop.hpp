#pragma once
// The text a blocking call fails with when its run's stop token ended it.

#include <string_view>

namespace core {

inline constexpr std::string_view kStoppedText = "Execution stopped as requested";

}  // namespace core
