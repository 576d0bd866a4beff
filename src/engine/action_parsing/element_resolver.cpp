/*
 * Default secure check: without a path, not secure; otherwise only a latest-list element with
 * exactly that path counts.
 */
#include "engine/action_parsing/element_resolver.hpp"

#include "engine/action_parsing/secure_input.hpp"

namespace engine::action_parsing {

bool ElementResolver::is_secure_target(std::string_view, std::optional<std::string_view> path) const {
    if (!path) return false;
    const auto element = element_by_path(*path);
    return element && is_secure_field(*element);
}

}  // namespace engine::action_parsing
