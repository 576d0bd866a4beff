#pragma once
// A diagnostic: act on one element of an application drawn at random.

#include <string_view>

#include "window_details_collector/macos/macos_action_detector_engine/action_outcome.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

// Clicks a random button-like element, or focuses a random text field and
// writes a test text into it. Draws from the enabled elements unless most are
// disabled.
ActionOutcome pick_random_element_and_act(std::string_view pid);

}  // namespace window_details_collector::macos::macos_action_detector_engine
