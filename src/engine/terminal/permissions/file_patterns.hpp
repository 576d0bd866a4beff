#pragma once
// Bash's file-name patterns ("*", "?", "[...]", backslash escapes), matched
// and walked by the gate itself so that every step is paid from the line's
// reading budget and a stopped run ends the walk soon, inside the comparison
// of one long name too. Each part of a pattern is read once (where each of its
// brackets ends), and a comparison takes at most the product of the part's and
// the name's lengths in steps of constant work. The matching never misses what
// bash would match: a bracket holding a class ("[[:alpha:]]") matches any
// character, "?" any one UTF-8 character.
//
//   walk_pattern("/ws/src/*.txt", budget, 10000)  // -> ["/ws/src/a.txt", ...]
//   pattern_could_be("/?*", "/*", budget)        // -> true: "/?*" may name "/*"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "engine/terminal/permissions/reading_budget.hpp"

namespace engine::terminal::permissions {

// The text holds a character bash matches against file names.
bool has_pattern_characters(std::string_view text);

// Whether `pattern`, read as a path pattern, may name the path written as
// `text`: part by part at each "/", a pattern character never crossing one.
// False as well when the budget cannot pay for the comparison.
bool pattern_could_be(std::string_view pattern, std::string_view text, ReadingBudget& budget);

// Every existing path the absolute `pattern` matches now, as bash finds them:
// folders read one by one, links to folders followed, names starting with "."
// only where the pattern's part starts with one. Each entry read is paid from
// the budget before the next is read, and so is each path kept; fails with the
// reason when the budget or the run's stop ends the walk, or when more than
// `max_matches` paths match.
core::Result<std::vector<std::string>> walk_pattern(std::string_view pattern, ReadingBudget& budget,
                                                    std::size_t max_matches);

}  // namespace engine::terminal::permissions
