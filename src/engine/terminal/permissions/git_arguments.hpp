#pragma once
// What git's arguments say about where it works, beyond the options the path
// tables name: its subcommand, whether it only prints its version, where a
// push goes, and pathspecs that start from the top of the work tree.
//
//   git_subcommand({"-C", "x", "push", "origin"})   // -> 2
//   push_destination({"push", "--repo=up"})        // -> "up"
//   top_pathspec({"clean", "-fd", ":/victim"})     // -> ":/victim"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/terminal/permissions/shell_values.hpp"

namespace engine::terminal::permissions {

// git's own options before its subcommand that take the next word as their value.
bool git_option_takes_word(std::string_view word);

// The index of the first operand after git's own options.
std::optional<std::size_t> git_subcommand(const std::vector<WordValue>& args);

// `git --version` or `git version`, which print git's version and read no
// repository. `words` are a simple command's words (git's own first) as their
// values, none where a value is unknown.
bool git_prints_version(const std::vector<std::optional<std::string>>& words);

// The repository a `git push` names (its first operand, or --repo), if any.
std::optional<std::string> push_destination(const std::vector<WordValue>& args);

// The folder a push URL writes into on this machine: a path or a file:// URL;
// none for another machine.
std::optional<std::string> local_push_path(const std::string& url);

// An argument whose pathspec starts from the top of the work tree (":/x",
// ":!/x", ":(top)x"), or --pathspec-from-file, which may hold one.
std::optional<std::string> top_pathspec(const std::vector<WordValue>& args);

}  // namespace engine::terminal::permissions
