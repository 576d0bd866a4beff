#pragma once
// Where a substitution written in a command line ends, as bash finds it: the
// closing backquote of `...`, and the ")" that closes "$(" or "<(" (or the
// "))" of an arithmetic command) with the quotes, comments, here-documents and
// substitutions inside it, however deep they nest. Each is one pass over the
// text, linear in its length, paid as it goes by `pass` (when given) over the
// same text: where the budget cannot pay, none is found.
//
//   substitution_end("echo $(ls ')'); pwd", 6);  // 14, one past the ")" of "$("

#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/terminal/permissions/reading_budget.hpp"

namespace engine::terminal::permissions {

// Ends a word where it is not quoted: a blank, a new line or one of ";&|()<>".
bool is_metacharacter(char c);

// Where the line starts that ends a here-document whose body starts at
// `from`: the first that is `word` (after its leading tabs with "<<-"); none
// when no line is.
std::optional<std::size_t> here_document_end_line(std::string_view text, std::size_t from, std::string_view word,
                                                  bool strip_tabs);

// One past the backquote that closes the one at `open`; none when it never closes.
std::optional<std::size_t> backquote_end(std::string_view text, std::size_t open, PaidPass* pass = nullptr);

// One past the quote that closes the single quote at `open`; none when it never closes.
std::optional<std::size_t> single_quoted_end(std::string_view text, std::size_t open);

// One past the quote that closes $'...' whose quote is at `open` (a backslash
// escapes the quote there); none when it never closes.
std::optional<std::size_t> ansi_c_quote_end(std::string_view text, std::size_t open);

// One past the ")" that closes the "(" at `open`; none when it never closes.
std::optional<std::size_t> substitution_end(std::string_view text, std::size_t open,
                                            PaidPass* pass = nullptr);

// One past the "))" of an arithmetic command whose "((" stands at `open`: its
// parentheses close together ("((cd /); ls)" is two subshells); none when
// they do not.
std::optional<std::size_t> arithmetic_end(std::string_view text, std::size_t open, PaidPass* pass = nullptr);

}  // namespace engine::terminal::permissions
