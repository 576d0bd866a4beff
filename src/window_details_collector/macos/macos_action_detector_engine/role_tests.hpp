#pragma once
// Role tests. Each is a case-sensitive substring test over macOS-style role
// names (so AXMenuBar counts as AXMenu, AXTable as AXTab, AXRowHeader as AXRow).

#include <string_view>

namespace window_details_collector::macos::macos_action_detector_engine {

// Elements the model may act on (AXGroup is not one).
bool is_truly_actionable_element(std::string_view role);
// Elements whose text is worth reading (AXText covers text fields and areas).
bool is_text_bearing_element(std::string_view role);
// Text entry elements, kept in the list even without any text.
bool is_high_value_actionable(std::string_view role);
// Text fields and text areas, the elements typing writes into.
bool is_text_entry_role(std::string_view role);
// Containers inside which the walk goes deeper.
bool is_priority_container(std::string_view role);

}  // namespace window_details_collector::macos::macos_action_detector_engine
