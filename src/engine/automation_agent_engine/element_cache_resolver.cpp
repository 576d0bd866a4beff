/*
 * Answers the action-language parser's questions about the latest observation from the engine's
 * shared element cache and APP_STATE, holding only one lock per query. A lookup by display number
 * goes through get_element_by_index_public, which follows the display map into the cache. A lookup
 * by path scans the cache directly. The secure-field check is passed on to the macOS acting
 * engine.
 */
#include "engine/automation_agent_engine/element_cache_resolver.hpp"

#include <mutex>

#include "engine/automation_agent_engine/element_cache.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "window_details_collector/macos/macos_acting_engine/macos_acting_engine.hpp"

namespace engine::automation_agent_engine {

std::optional<action_parsing::ActionableElement> ElementCacheResolver::element_by_index(
    std::size_t display_number) const {
    return get_element_by_index_public(display_number);
}

std::optional<action_parsing::ActionableElement> ElementCacheResolver::element_by_path(
    std::string_view path) const {
    // Linear scan under the cache lock: when several elements share a path, the first one in
    // display order is returned, as a copy.
    auto& cache = ELEMENT_CACHE();
    std::lock_guard lock(cache.mutex);
    for (const auto& element : cache.value)
        if (element.path == path) return element;
    return std::nullopt;
}

bool ElementCacheResolver::is_secure_target(std::string_view app_name,
                                            std::optional<std::string_view> path) const {
    // The view is copied into an owned std::optional<std::string> because that is the form the
    // acting engine takes; an absent path stays absent.
    return window_details_collector::macos::macos_acting_engine::types_into_secure_field(
        app_name, path ? std::optional<std::string>(*path) : std::nullopt);
}

std::optional<types::AppState> ElementCacheResolver::current_app_state() const {
    return get_current_app_state();
}

std::optional<std::string> ElementCacheResolver::current_app_name() const {
    auto& state = APP_STATE();
    std::lock_guard lock(state.mutex);
    // None only when no AppState is installed; a run installs an empty AppState at its start, so
    // during a run this returns an empty name rather than none.
    if (!state.value) return std::nullopt;
    return state.value->active_app.value_or(std::string{});
}

}  // namespace engine::automation_agent_engine
