#pragma once
// Where nothing confines a command (no kernel boundary), what the gate's
// reading of a line allowed runs without a question only when the line is
// plain as well: a rule small enough to hold by construction, since no reading
// of all of bash and of every program's manual closes the ways a line may run
// something else or write. Otherwise it asks, saying that nothing confines it.
//
// Plain means: every word is literal text after quote removal (no parameter,
// arithmetic, substitution or tilde other than a leading "~" or "~/"); an
// unquoted pattern or brace only as an operand of ls, cat, head, tail, wc and
// grep, each name it expands to that starts with "-" judged as an option;
// commands joined only by "&&", "||", ";", a new line and "|", without
// assignments; redirections only "<file" (not "/dev/tcp/HOST/PORT" or
// "/dev/udp/HOST/PORT", which bash opens as sockets), ">/dev/null",
// "2>/dev/null" and "2>&1"; a command word that is a builtin by its name or a bare name found on
// the search path outside the workspace. A program the default entries allow
// must be one of the reading programs (reading_programs()) with its rules; one
// only the user's own entries allow is held to the rules on words and joins.
//
//   unconfined_question(line, commands, used_patterns, context, budget)
//   // -> "echo ${HOME:_}: a word that expands, and nothing confines it"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/terminal/permissions/command_judge.hpp"
#include "engine/terminal/permissions/reading_budget.hpp"
#include "engine/terminal/permissions/shell_syntax.hpp"

namespace engine::terminal::permissions {

// Why the line asks, or none when it may run. `commands` were read from
// `text`; `patterns` are the allowlist patterns that allowed each of them, in
// order.
std::optional<std::string> unconfined_question(std::string_view text,
                                               const std::vector<SimpleCommand>& commands,
                                               const std::vector<std::string>& patterns,
                                               const JudgeContext& context, ReadingBudget& budget);

// The programs the default entries let run without the boundary.
const std::vector<std::string_view>& reading_programs();

}  // namespace engine::terminal::permissions
