#pragma once
// Building one record from a live element, and the reference text (`path`) by
// which the model and the lookup name it.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/desktop/desktop.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/actionable_element.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

// Per-window counts of nameless elements by role.
using RoleCounters = std::unordered_map<std::string, std::uint64_t>;

// role ":" name, where the name is the description or title (with "_" and the
// value when the value has 1 to 50 bytes), else the value, else role "-" and
// the next count of that role. Marker names are cut to 100 characters + "...".
std::string make_role_qualified_identifier(const ActionableElement& record, RoleCounters& counters);

// Reads title, description and value (with the sibling label of unlabelled
// check boxes and radio buttons, the placeholder of empty text fields and the
// extras of sliders) into a record; `role` is the caller's cleaned role.
ActionableElement create_actionable_element_fast(platform::desktop::Desktop& desktop,
                                                 const platform::desktop::Element& element, std::string role,
                                                 const std::string& window_title, std::string path,
                                                 std::uint64_t depth);

}  // namespace window_details_collector::macos::macos_action_detector_engine
