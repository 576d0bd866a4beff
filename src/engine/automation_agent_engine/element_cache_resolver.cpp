#include "engine/automation_agent_engine/element_cache_resolver.hpp"

#include "engine/automation_agent_engine/element_cache.hpp"

namespace engine::automation_agent_engine {

std::optional<action_parsing::ActionableElement> ElementCacheResolver::element_by_index(
    std::size_t display_number) const {
    return get_element_by_index_public(display_number);
}

std::optional<types::AppState> ElementCacheResolver::current_app_state() const {
    return get_current_app_state();
}

}  // namespace engine::automation_agent_engine
