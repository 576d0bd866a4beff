#pragma once
// The relaxed scan of all readable text of an application, in document order.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/desktop/desktop.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

// Every window's texts, each followed by " | " (empty on a bad pid or
// unreadable windows); the scan ends quietly after 6 s.
std::string get_full_text_content_by_pid(std::string_view pid);

void collect_text_only_relaxed(platform::desktop::Desktop& desktop, const platform::desktop::Element& element,
                               std::string& text, std::uint64_t depth, std::chrono::steady_clock::time_point start);

// The value, title or description text the scan takes for one element.
std::string extract_clean_text_for_full_scan(platform::desktop::Desktop& desktop,
                                             const platform::desktop::Element& element);

}  // namespace window_details_collector::macos::macos_action_detector_engine
