#pragma once
// Collection of an application's actionable elements: the depth-first walk of
// one window, the walk of every window under one time and size budget, and a
// cheap bounded element count used to see whether a screen changed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/desktop.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/actionable_element.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

using Instant = std::chrono::steady_clock::time_point;

// Budget shared by the windows of one collection.
inline constexpr std::chrono::nanoseconds collection_time_budget = std::chrono::milliseconds(3500);
// The walk stops once more than this many pairs are held.
inline constexpr std::size_t collection_pair_cap = 2499;

// Walks one window and appends its pairs and screen text. The budget runs from
// `start`, so the windows of one application share it.
void collect_actionable_elements_with_context(platform::desktop::Desktop& desktop,
                                              const platform::desktop::Element& window,
                                              const std::string& window_title, std::vector<ElementPair>& pairs,
                                              std::string& screen_text, Instant start);

// Says whether the pair just collected is the one looked for, which ends the walk.
using PairSought = std::function<bool(const ElementPair&)>;

// The windows' pairs in order, stopping after a window once more than 2,499
// pairs are held or more than `window_time_limit` passed since the start, and
// at once after a pair `sought` accepts.
std::vector<ElementPair> collect_window_pairs(platform::desktop::Desktop& desktop,
                                              const std::vector<platform::desktop::Element>& windows,
                                              std::chrono::nanoseconds window_time_limit, std::string& screen_text,
                                              const PairSought& sought = {});

struct CollectedElements {
    std::vector<ActionableElement> elements;
    std::string full_text;  // always empty: the full text has its own scan
    std::string screen_text;
};

// Every window of the application with the process id `pid` (decimal text);
// browser chrome first, and the synthetic document element of the word
// processor at the end.
CollectedElements get_actionable_elements_by_pid(std::string_view pid);

// Elements of the top five levels under `element` (depth 0 is the element).
std::uint64_t count_elements_fast(platform::desktop::Desktop& desktop, const platform::desktop::Element& element,
                                  std::uint64_t depth);
std::uint64_t get_quick_element_count(std::string_view pid);

// The value, else the title, else the description of an element of the given
// (already read) role.
std::string extract_accessibility_text_from_element(platform::desktop::Desktop& desktop,
                                                    const platform::desktop::Element& element,
                                                    std::string_view role);
bool is_child_text_for_sibling_context(std::string_view role);

// The application's windows, or the error of reading them.
std::expected<std::vector<platform::desktop::Element>, platform::desktop::ErrorCode> read_windows(
    platform::desktop::Desktop& desktop, const platform::desktop::Element& application);

}  // namespace window_details_collector::macos::macos_action_detector_engine
