#pragma once
// The builtins that move the line to another folder, with their words read as
// bash reads them, and what they leave of the folders the line may be in and
// of its folder stack (ShellValues): `cd` ("cd" alone: the home folder, "cd -"
// the folder before), `pushd` (-n, "--", a count "+N" or "-N", a folder),
// `popd` (-n, "--", a count) and `dirs -c`. A count is read as bash's
// legal_number reads it; a word bash does not take ends the builtin with
// nothing done, and a word whose value is not known may have done anything the
// stack allows.
//
//   follow_folder_builtin("pushd", words_of("-n /tmp"), values);  // the stack gains "/tmp"; the line stays

#include <span>
#include <string_view>

#include "engine/terminal/permissions/shell_values.hpp"

namespace engine::terminal::permissions {

// Whether `builtin` is one of the four.
bool is_folder_builtin(std::string_view builtin);

// Follows `builtin` with `args`; false when it is none of the four.
bool follow_folder_builtin(std::string_view builtin, std::span<const ShellWord> args, ShellValues& values);

}  // namespace engine::terminal::permissions
