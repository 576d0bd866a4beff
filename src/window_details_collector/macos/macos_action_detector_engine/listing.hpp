#pragma once
// The readable report of an element list that the diagnostic listing shows.

#include <string>
#include <vector>

#include "window_details_collector/macos/macos_action_detector_engine/actionable_element.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

// Window headers, group headers, headings and standalone texts, and the
// numbered elements with their details; "No actionable elements found." for none.
std::string format_actionable_elements(const std::vector<ActionableElement>& elements);

}  // namespace window_details_collector::macos::macos_action_detector_engine
