#pragma once
// Text the agent types into forms and cell data it writes into sheets reach logs
// only as their lengths. These functions find the commands that carry such text
// wherever they stand in a text (a reply, a reasoning, a history label, an error)
// and show each carried text as "[N chars]".

#include <string>
#include <string_view>

namespace engine::action_parsing {

// `text` with the text of every TYPE command in it (up to " || " or the end of
// its line; to the last " || " when the text starts with the command) shown as
// its length: "TYPE:5:[11 chars] || ...". For echoes of a reply whose target
// field is unknown: the model reads them back, so nothing else is changed.
std::string without_typed_texts(std::string_view text);

// `text` as a log line may show it: as without_typed_texts, and the data of
// EXCEL_TYPE, the text of TYPE_MULTI and the values of EXCEL_SET_CELL and
// EXCEL_SET_FORMULA (chained ones included: "EXCEL_SET_CELL:A1:[3 chars]|||B2:[1 chars]")
// shown as their lengths.
std::string loggable_text(std::string_view text);

}  // namespace engine::action_parsing
