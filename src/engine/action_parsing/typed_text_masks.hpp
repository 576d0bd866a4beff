#pragma once
// Text the agent types into forms and cell data it writes into sheets reach logs
// only as their lengths. These functions find the commands that carry such text
// wherever they stand in a text (a reply, a reasoning, a history label, an error)
// and show each carried text as "[N chars]". A reply that could not be parsed
// names no field for sure, so every echo of it (the row, the event, the model's
// next request) is masked the same way. Each function takes time linear in the
// text's length.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/text_cut.hpp"

namespace engine::action_parsing {

// `text` with the text of every TYPE command (in any letter case, as the model
// may write it) and of every TYPE_MULTI label (up to " || " or the end of its
// line; to the last " || " when the text starts with the command), the data of
// EXCEL_TYPE, the values of EXCEL_SET_CELL and EXCEL_SET_FORMULA (chained ones
// included: "EXCEL_SET_CELL:A1:[3 chars]|||B2:[1 chars]") and the JSON strings
// under "text", "cell_data", "value" and "raw_input" (a string cut off by the
// end of the text included) shown as their lengths.
std::string loggable_text(std::string_view text);

// An echo (core::text_cut::echo) of loggable_text(text): the text is masked
// first (the run's typed secrets in all of it, typed texts only as far as the
// echo shows it), then cut, so no part of a typed text shows even where the cut
// falls inside one. The echo names the length of `text` itself.
std::string loggable_echo(std::string_view text, std::size_t max_bytes = core::text_cut::kEchoBytes);
// As loggable_echo, for a text shown in a changed form (its secrets masked): the
// echo names `whole_bytes`, the length of the text itself.
std::string loggable_echo_of(std::string_view shown, std::size_t whole_bytes,
                             std::size_t max_bytes = core::text_cut::kEchoBytes);

// "[N chars]": a typed text or cell data as an error text quotes it.
std::string text_as_length(std::string_view text);

// How much of a reply an error text quotes: with its own words around the quote
// an error stays within one echo, so the row that shows it is not cut again
// (which would name the error's length instead of the reply's).
inline constexpr std::size_t kQuotedBytes = 1500;
// A piece of a reply as an error text quotes it: loggable_echo(text, kQuotedBytes).
std::string quoted_in_error(std::string_view text);

}  // namespace engine::action_parsing
