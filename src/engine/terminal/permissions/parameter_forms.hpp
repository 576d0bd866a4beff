#pragma once
// What "${...}" holds, read as bash reads it: NAME (or a positional
// parameter's number) alone, or with "-", "=", "+" or "?" (each with or
// without ":"), "%", "%%", "#", "##", or ":offset[:length]". The word of "-",
// "=" and "+" is read into pieces as bash expands it there: quotes and
// backslashes, a "~" that starts it, "$NAME", "${...}" (read the same way),
// $'...' and $"...", each as bash reads them outside double quotes, or inside
// them where the expansion is quoted ('...' is then text, and $'...' still
// quoting). What the pieces cannot follow is an Unknown piece (a substitution,
// "$@", "~user"), and expansions nested deeper than kMaxNestedParameters an Unfollowed
// one. The pattern of "%" and "#" must be plain text, the message of "?" is
// passed over. Reading pays `budget` (when given) as it goes; a read it cannot
// pay for ends in an Unfollowed piece, or in no parameter.
//
//   read_parameter("X:-~/$D", false, nullptr)
//     -> {name: X, form: ":-", pieces: [Home, Text "/" split, Parameter D]}

#include <optional>
#include <string_view>
#include <vector>

#include "engine/terminal/permissions/reading_budget.hpp"
#include "engine/terminal/permissions/shell_syntax.hpp"

namespace engine::terminal::permissions {

// How deep parameter expansions in each other's words are followed.
constexpr int kMaxNestedParameters = 64;

// `inner` is the text between "${" and its "}"; `in_double_quotes`: the
// expansion stands inside double quotes. None where bash would read another
// form than those above (or none).
std::optional<Parameter> read_parameter(std::string_view inner, bool in_double_quotes, ReadingBudget* budget);

// The parts of a "${...}" the reading does not follow that bash evaluates as
// arithmetic where it expands it: an indexed array's subscript ("${a[i++]}",
// "${#a[i]}"), and the offset and length of "${NAME:offset:length}" ("${s:i=4}").
std::vector<std::string_view> arithmetic_parts(std::string_view inner);

}  // namespace engine::terminal::permissions
