#pragma once
// The elements of the last observation in display order, and the lookups through
// which the action-language parser turns a display number into an element.
//
// Numbering: in the observation's element list, lines beginning "─── HEADING: "
// carry no number; the other lines are numbered 1, 2, 3, … and display number N
// designates ELEMENT_CACHE entry DISPLAY_TO_CACHE_MAP[N − 1]. The observation
// replaces the map first, then the cache, taking one lock at a time; a lookup
// locks the map before the cache.

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/types/app_state.hpp"

namespace engine::automation_agent_engine {

// Replaces the whole cache.
void update_element_cache(std::vector<ActionableElement> elements);
// A copy of the element that `display_number` designates; none, with a warning
// in the log, when the number is 0, past the map, or mapped past the cache.
std::optional<ActionableElement> get_element_by_index_public(std::size_t display_number);
// A copy of APP_STATE.
std::optional<types::AppState> get_current_app_state();

}  // namespace engine::automation_agent_engine
