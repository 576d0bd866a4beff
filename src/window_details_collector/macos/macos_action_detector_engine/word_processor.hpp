#pragma once
// Which front application is the word processor, whose document gets a
// synthetic element, its own command reference and its document overview.

#include <string_view>

namespace window_details_collector::macos::macos_action_detector_engine {

// By the application's name only: a window title that merely mentions "Word"
// (a web page, a file name) or a name such as "1Password" says nothing about
// the application showing it.
bool is_word_processor(std::string_view app_name);

}  // namespace window_details_collector::macos::macos_action_detector_engine
