#pragma once
// Element numbers and the current application, as the commands that act on an
// element read them, with the errors the model is shown.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/action_parsing/element_resolver.hpp"

namespace engine::action_parsing {

struct ResolvedElement {
    std::size_t number;
    ActionableElement element;
};

// "Invalid element reference '{}'. Please use a number to reference an element from the list."
std::string invalid_reference_error(std::string_view reference);

// The element that `reference` numbers, or why there is none.
core::Result<ResolvedElement> resolve_element(std::string_view reference, const ElementResolver& resolver);

// The application of the current state ("" when it names none); an error when
// there is no state at all.
core::Result<std::string> current_app_name(const ElementResolver& resolver);

}  // namespace engine::action_parsing
