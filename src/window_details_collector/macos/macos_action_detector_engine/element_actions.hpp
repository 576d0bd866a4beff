#pragma once
// Acting on one element: clicking through a fixed sequence of accessibility
// actions, and writing text into the focused text field.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/desktop/desktop.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/action_outcome.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

// Tries AXPress, AXClick, AXConfirm, AXPick, AXFocus and AXShowMenu in turn;
// the first that works ends it.
ActionOutcome try_multiple_actions(platform::desktop::Desktop& desktop, const platform::desktop::Element& element,
                                   const std::string& label, const std::string& role);

// Finds the element by its reference in the application (pid as decimal text)
// and clicks it.
ActionOutcome click_element_by_id(std::string_view pid, std::string_view path);

// Writes the text as the value of the application's focused text field.
ActionOutcome type_text_in_focused_element(std::string_view pid, const std::string& text);

// The process id of an action's target application, or the failed outcome
// "Failed to parse PID: {pid} - Error: {error}" (logged).
std::expected<std::int32_t, ActionOutcome> action_pid(std::string_view pid);

// The quoted role of an element, quotes kept (empty when unreadable).
std::string quoted_role(platform::desktop::Desktop& desktop, const platform::desktop::Element& element);

}  // namespace window_details_collector::macos::macos_action_detector_engine
