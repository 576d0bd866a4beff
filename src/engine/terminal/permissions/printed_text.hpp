#pragma once
// What `echo` and `printf` write, where the reading knows their words: a line
// that pipes such text straight into a shell gives that shell its commands.
// echo as bash's builtin has it (-n, -e, -E; escapes only with -e); printf
// with a format of "%s", "%b" and "%%" directives, used again while
// arguments remain. Anything else they may write (other directives, `printf
// -v`, escapes for characters beyond one byte) is not known. What is written is
// paid from the budget as it grows, so a format used again for many
// arguments costs in proportion to what it makes.
//
//   printed_text("printf", {"%s\\n", "ls"}, budget)  // -> "ls\n"

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/terminal/permissions/reading_budget.hpp"

namespace engine::terminal::permissions {

// `arguments` are the words after the program's; none when the program is
// neither, or what it writes is not known or costs more than the budget holds.
std::optional<std::string> printed_text(std::string_view program, std::span<const std::string> arguments,
                                        ReadingBudget& budget);

}  // namespace engine::terminal::permissions
