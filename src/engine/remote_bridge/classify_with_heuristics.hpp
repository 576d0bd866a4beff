#pragma once
// The word-list classification used whenever the model cannot be asked or its
// reply cannot be read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/remote_bridge/prompt_classification.hpp"

namespace engine::remote_bridge {

// A previous task counts as recent when it has an objective (even empty) and
// finished less than five minutes ago.
PromptClassificationResult classify_with_heuristics(std::string_view prompt,
                                                    const std::optional<std::string>& last_objective,
                                                    std::optional<std::uint64_t> time_since_completion_ms);

}  // namespace engine::remote_bridge
