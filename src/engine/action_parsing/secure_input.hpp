#pragma once
// Text typed into a secure (password) field appears nowhere but the field. A
// parsed TypeText action, in whichever form the reply wrote it, is marked with the
// pairs of its list whose keys may go into such a field (a NavigateURL action,
// which types its address into an element, and a search, which types into the
// browser, as one pair): the element aimed at or the one with the focus, as the
// resolver finds them (in the step loop: the desktop, with the lookup typing
// uses). Every text made from the command (its default reasoning, labels, logs)
// shows a mask with the text's length instead, the pairs' texts become the run's
// typed secrets, and typing refuses to put an unmarked text into a secure field.

#include <string>
#include <string_view>
#include <vector>

#include "engine/action_parsing/element_resolver.hpp"
#include "engine/types/agent_action.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/secrecy.hpp"

namespace engine::action_parsing {

using window_details_collector::macos::macos_action_detector_engine::Secrecy;

// The parameter that marks a TypeText action with texts for secure fields: the
// positions of those pairs in its list, counted from 0 ("0", "1,3").
inline constexpr std::string_view kSecureFieldParameter = "secure_field";

// Whether the element is a secure text field (by its role or subrole).
bool is_secure_field(const ActionableElement& element);

// Marks a typing action when the keys of one of its texts may go into a secure
// field, asking the resolver once for each path the action names; any other
// action unchanged.
void mark_secure_typing(types::AgentAction& action, const ElementResolver& resolver);

// Whether the action types into a secure field (it carries the mark).
bool types_into_secure_field(const types::AgentAction& action);
// Whether the text at `position` of the action's list (see typed_texts) is
// marked secret, as typing is told.
Secrecy typing_secrecy(const types::AgentAction& action, std::size_t position);

// The texts of a TypeText action, one per element as typing takes them: split
// at "|||" and trimmed when the target names several elements, else whole.
std::vector<std::string_view> typed_texts(const types::AgentAction& action);

// The secrets the marked pairs make: what the action types into secure fields,
// in each form it leaves, and joined to the texts typed into secure fields
// just before (core::typed_secrets::secrets_of).
std::vector<std::string> secure_texts(const types::AgentAction& action);

// The action's "text" with every marked pair's text shown as its mask.
std::string text_without_secure_pairs(const types::AgentAction& action);

// What stands in for secure text: "[secure text, 13 chars]".
std::string secure_text_mask(std::string_view text);

// A "TYPE:n:text" or "TYPE:n:text:::n:text" command with the text of each pair
// whose element is a secure field masked; any other command unchanged.
std::string without_secure_text(std::string_view command, const ElementResolver& resolver);

}  // namespace engine::action_parsing
