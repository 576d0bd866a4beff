/*
 * Wraps the resolver's element lookup and application name in results that carry the error texts
 * shown to the model.
 */
#include "engine/action_parsing/element_reference.hpp"

#include <fmt/format.h>

#include "engine/action_parsing/command_text.hpp"
#include "engine/action_parsing/typed_text_masks.hpp"

namespace engine::action_parsing {

std::string invalid_reference_error(std::string_view reference) {
    return fmt::format(
        "Invalid element reference '{}'. Please use a number to reference an element from the list.",
        quoted_in_error(reference));
}

// Separates two failures: text that is not a display number, such as "Save" or "-3", and a number
// that names no element. The number is kept for default reasonings.
core::Result<ResolvedElement> resolve_element(std::string_view reference, const ElementResolver& resolver) {
    const auto number = parse_element_number(reference);
    if (!number) return core::fail(invalid_reference_error(reference));
    auto element = resolver.element_by_index(*number);
    if (!element) return core::fail(fmt::format("No element found at index {}", *number));
    return ResolvedElement{*number, std::move(*element)};
}

// An application state without a name succeeds with an empty name; only a missing state fails.
core::Result<std::string> current_app_name(const ElementResolver& resolver) {
    auto name = resolver.current_app_name();
    if (!name) return core::fail("No application state available");
    return std::move(*name);
}

}  // namespace engine::action_parsing
