#pragma once
// Acting on whole applications named as the model wrote them: launching and
// waiting until they show elements, clicking by element reference, typing (with
// its fallbacks and the word processor's own insertion), pressing keys, and
// finding the process. A stop ends clicking and typing between two characters
// or before the click, with a failure that says so.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/action_outcome.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/secrecy.hpp"

namespace window_details_collector::macos::macos_acting_engine {

using macos_action_detector_engine::ActionOutcome;
using macos_action_detector_engine::Secrecy;

// The process id (decimal text) of the application's process. When no process
// of that name runs this is an error: acting on whatever application happens
// to be in front instead would act on the wrong one.
core::Result<std::string> get_app_pid(std::string_view app_name);

// Starts (or brings forward) the application by the name a user or the model gave
// it; the message names it as the caller wrote it.
ActionOutcome launch_application(std::string_view name);
ActionOutcome launch_app_and_wait(std::string_view app_name);
ActionOutcome find_and_click_element(std::string_view app_name, std::string_view element_path,
                                     std::stop_token stop = {});
// Keys and pastes reach only the application in front: before any, these bring
// the named application forward and fail when it cannot be seen in front.
// Without an element path the keys go into the focused element. Plain text is
// never typed into a secure field, nor secret text pasted (see
// macos_action_detector_engine::type_text_in_element_by_id).
ActionOutcome type_text_in_app(std::string_view app_name, const std::string& text,
                               const std::optional<std::string>& element_path, Secrecy secrecy,
                               std::stop_token stop = {});
// Whether typing for `element_path` of the application (none: into the focused
// element) may put its keys into a secure (password) field: the element is
// found as type_text_in_app finds it, or the focus is in such a field now. The
// outcome of type_text_in_app says the same of the typing done.
bool types_into_secure_field(std::string_view app_name, const std::optional<std::string>& element_path);
ActionOutcome press_key_in_app(std::string_view app_name, std::string_view key);

// Inserts the text at the word processor's selection through the script layer;
// the text travels as the script's argument.
core::Result<std::string> insert_text_in_word(const std::string& text);

// Runs an application script through the script layer.
core::Result<std::string> execute_applescript(std::string_view script);

}  // namespace window_details_collector::macos::macos_acting_engine
