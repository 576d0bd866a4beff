#pragma once
// What bash's builtins that set, unset or change the kind of a variable do to
// the values the reading keeps (ShellValues), one row per builtin and one per
// option letter that does something to the names it is given: declare,
// typeset, local, export, readonly, unset, read, mapfile, readarray, printf
// -v, wait -p, getopts and let. Options are read as bash's internal_getopt
// reads them (clusters, "+" where the builtin takes it, a letter's value in
// the rest of its word or the next one, "--" and the first operand ending
// them); a letter a builtin does not take fails it with nothing done.
// Operands are assigned as bash assigns them (follow_assignment), given
// attributes (-x, -r, -i, -l, -u, -c, -a, -A; export and readonly their own),
// made namerefs (-n) or variables again (+n), or unset (a readonly one stays);
// `local` declares only inside a function, and there a name it declares
// without a value is unset. What a builtin reads from its input (read,
// mapfile, getopts's options, wait's process) is a value the line computes.
// Where a word a builtin needs is not known, every variable it may assign may
// hold anything from there on.
//
//   follow_variable_builtin("export", words("-n HOME"), values, {});  // HOME keeps its value, not exported

#include <span>
#include <string_view>

#include "engine/terminal/permissions/shell_syntax.hpp"
#include "engine/terminal/permissions/shell_values.hpp"

namespace engine::terminal::permissions {

// Where a builtin runs: inside a function's body, declarations are local.
struct BuiltinPlace {
    bool in_function = false;
};

// An assignment word (NAME=value, NAME+=value, NAME[subscript]=value,
// NAME=(...) and NAME+=(...)) taken into the values as bash assigns it: the
// value expanded as bash expands an assignment's (parameter_forms.hpp, each
// case where the line computed a variable), a subscript evaluated as bash's
// arithmetic (shell_arithmetic.hpp), and "$NAME" read as the array's element 0.
void follow_assignment(const ShellWord& word, ShellValues& values);

// Whether `builtin` is one of them.
bool is_variable_builtin(std::string_view builtin);

// Follows `builtin` with `args`, expanded with what `words` holds (what the
// line held before the command's own prefix assignments), into `values`;
// false when it is none of them.
bool follow_variable_builtin(std::string_view builtin, std::span<const ShellWord> args,
                             const ShellValues& words, ShellValues& values, BuiltinPlace place);

}  // namespace engine::terminal::permissions
