#pragma once
// Finding the live element behind a reference (`path`) the model quoted.

#include <optional>
#include <string_view>

#include "platform/desktop/desktop.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

// Collects the application's elements again, up to the winner, and picks, in
// collection order, the first whose path equals `path`, or (for "role:id")
// whose role is role and whose description or title is id or whose path ends
// with ":id"; without a colon, the first exact match, else the first fuzzy one
// (path containing it, description or title equal to it), with a warning. An
// empty path, or a role with an empty identifier ("AXButton:"), is refused.
std::optional<platform::desktop::Element> find_element_by_path(platform::desktop::Desktop& desktop,
                                                               const platform::desktop::Element& application,
                                                               std::string_view path);

}  // namespace window_details_collector::macos::macos_action_detector_engine
