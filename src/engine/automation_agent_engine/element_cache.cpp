/*
 * Keeps shared element state behind mutexes. update_element_cache replaces the element list,
 * get_element_by_index_public turns a display number into a cache entry through
 * DISPLAY_TO_CACHE_MAP, and get_current_app_state copies the stored app state.
 */
#include "engine/automation_agent_engine/element_cache.hpp"

#include <mutex>
#include <utility>

#include "engine/automation_agent_engine/module_log.hpp"

namespace engine::automation_agent_engine {

void update_element_cache(std::vector<ActionableElement> elements) {
    auto& cache = ELEMENT_CACHE();
    std::lock_guard lock(cache.mutex);
    cache.value = std::move(elements);
}

// Display numbers start at 1, so number 3 reads map entry 2. The map lock is taken before the
// cache lock. A 0, a number past the map, or a mapped index past the cache gives nullopt with a
// warning.
std::optional<ActionableElement> get_element_by_index_public(std::size_t display_number) {
    auto& map = DISPLAY_TO_CACHE_MAP();
    auto& cache = ELEMENT_CACHE();
    std::lock_guard map_lock(map.mutex);
    std::lock_guard cache_lock(cache.mutex);
    if (display_number == 0 || display_number > map.value.size()) {
        logger()->warn("Invalid element index {} - display has {} clickable elements", display_number,
                       map.value.size());
        return std::nullopt;
    }
    const std::size_t index = map.value[display_number - 1];
    if (index >= cache.value.size()) {
        logger()->warn(
            "Mapping error: display index {} maps to cache index {}, but cache has only {} elements",
            display_number, index, cache.value.size());
        return std::nullopt;
    }
    return cache.value[index];
}

std::optional<types::AppState> get_current_app_state() {
    auto& state = APP_STATE();
    std::lock_guard lock(state.mutex);
    return state.value;
}

}  // namespace engine::automation_agent_engine
