#pragma once
// Text typed into a secure (password) field appears nowhere but the field. The
// TYPE parsers mark an action whose element is such a field, and every text made
// from the command (its default reasoning, labels, logs) shows a mask with the
// text's length instead.

#include <string>
#include <string_view>

#include "engine/action_parsing/element_resolver.hpp"
#include "engine/types/agent_action.hpp"

namespace engine::action_parsing {

// The parameter that marks a TypeText action whose text goes into a secure field.
inline constexpr std::string_view kSecureFieldParameter = "secure_field";

// Whether the element is a secure text field (by its role or subrole).
bool is_secure_field(const ActionableElement& element);

// Marks a TypeText action given in the JSON form (which names elements by path)
// when one of its elements is a secure field of the latest list.
void mark_secure_typing(types::AgentAction& action, const ElementResolver& resolver);

// Whether the action types into a secure field (it carries the mark).
bool types_into_secure_field(const types::AgentAction& action);

// What stands in for secure text: "[secure text, 13 chars]".
std::string secure_text_mask(std::string_view text);

// A "TYPE:n:text" or "TYPE:n:text:::n:text" command with the text of each pair
// whose element is a secure field masked; any other command unchanged.
std::string without_secure_text(std::string_view command, const ElementResolver& resolver);

}  // namespace engine::action_parsing
