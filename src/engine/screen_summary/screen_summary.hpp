#pragma once
// A few short texts that tell what the front application shows without listing
// it: its key controls, signs of paged or counted content ("Page 2 of 5",
// "12 results") and the controls that lead to more content. Every observation
// stores the three lists in its screen state; the one-line summary goes into the
// history entries and the logs.

#include <string>
#include <vector>

#include "engine/types/app_state.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/actionable_element.hpp"

namespace engine::screen_summary {

using window_details_collector::macos::macos_action_detector_engine::ActionableElement;

// Buttons, links, menu items and text fields among the first 10 elements, as
// "AXButton: Save" (the label, else the description, else the role alone).
std::vector<std::string> extract_key_elements(const std::vector<ActionableElement>& elements);
// At most 3 texts such as "Page 3 of 7" or "12 contacts", each at most 60 bytes;
// typed-in fields never count.
std::vector<std::string> extract_content_indicators(const std::vector<ActionableElement>& elements);
// At most 3 links or buttons such as "AXLink: Older posts", each at most 60 bytes,
// then "Scrollable content detected" when fewer were found and a scroll bar exists.
std::vector<std::string> extract_navigation_options(const std::vector<ActionableElement>& elements);

// "Notes - 42 elements, nav: \"AXLink: Next\", indicators: \"Page 1 of 5\"", at most
// 202 bytes. The count is the number of lines in the state's element list: the
// state keeps rendered lines, not element records.
std::string summarize_current_screen(const types::AppState& state);

}  // namespace engine::screen_summary
