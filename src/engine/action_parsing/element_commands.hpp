#pragma once
// CLICK, TYPE and PRESS: commands on the elements of the list shown to the model.
// Element numbers become element paths here, at parse time, so that the action
// names the element the model saw even when a later observation renumbers them.
//
// Every function takes the command text and the reasoning; an empty reasoning is
// replaced by the command's own default.

#include <string>
#include <string_view>

#include "engine/action_parsing/element_resolver.hpp"
#include "engine/action_parsing/parsed_action.hpp"

namespace engine::action_parsing {

// "CLICK:12 (Save button)": the first word is the number.
// "CLICK:3:::CLICK:7:::9": several elements, clicked one after the other.
ParsedAction parse_click_command(std::string_view command, std::string reasoning,
                                 const ElementResolver& resolver);

// "TYPE:n:text" or "TYPE:n:text:::n:text" from a command line.
ParsedAction parse_type_command(std::string_view command, std::string reasoning,
                                const ElementResolver& resolver);
// "n:text": the number is everything before the first colon.
ParsedAction parse_single_element_type(std::string_view body, std::string reasoning,
                                       const ElementResolver& resolver);
// "n:text:::n:text": the n-th text belongs to the n-th path.
ParsedAction parse_multi_element_type(std::string_view body, std::string reasoning,
                                      const ElementResolver& resolver);

// A whole reply that starts with "TYPE:", which may end in a follow-up:
// "TYPE:4:hello::PRESS:Enter" or "TYPE:4:hello::CLICK:9" (markers in any letter case;
// the last one counts).
ParsedAction parse_type_with_follow_up(std::string_view command, std::string reasoning,
                                       const ElementResolver& resolver);

// "PRESS:cmd+l": the key text stays as written for the executor to read.
ParsedAction parse_press_command(std::string_view command, std::string reasoning,
                                 const ElementResolver& resolver);

}  // namespace engine::action_parsing
