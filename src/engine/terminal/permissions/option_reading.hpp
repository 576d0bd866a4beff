#pragma once
// Reads a command's arguments by its program's option table (option_tables.hpp)
// as the program's parser would. Without the kernel's boundary a word the
// table does not hold, or a form the gate does not read, asks.
//
//   unread_option("unzip", {"-o-l", "x.zip"})  // -> "unzip -o-l: ..." (a "-" inside negates)
//   unread_option("ls", {"-la", "src"})        // -> none

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/terminal/permissions/shell_syntax.hpp"

namespace engine::terminal::permissions {

// Why the arguments are not read as the program reads them, or none. A
// program without a table has no option word the gate knows.
std::optional<std::string> unread_option(std::string_view program, const std::vector<ShellWord>& arguments);

// The operands among the arguments, as the program's table reads them; none
// when the program has no table or a word is not read (unread_option).
std::optional<std::vector<std::string>> read_operands(std::string_view program,
                                                      const std::vector<ShellWord>& arguments);

// Some word of its arguments may be an option: an argument whose value the
// gate cannot know asks then.
bool reads_options(std::string_view program);

// The option the word names in the program's table: itself, or the long
// option it abbreviates where the program takes abbreviations.
std::optional<std::string_view> long_option_named(std::string_view program, std::string_view word);

}  // namespace engine::terminal::permissions
