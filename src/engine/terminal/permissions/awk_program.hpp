#pragma once
// Reads an awk program as awk's grammar does, far enough to tell where ">",
// ">>" and "|" redirect output or open a pipe: after print or printf, outside
// parentheses, ">" writes a file; elsewhere it compares ("NR>1"). A "|" other
// than "||" always runs a command ("cmd" | getline, print | "cmd").
//
//   awk_program_redirects("NR>1{s+=$2} END{print s}")   // -> false
//   awk_program_redirects("{print > \"out\"}")          // -> true

#include <string_view>

namespace engine::terminal::permissions {

// True when the program writes through a redirection or opens a pipe, or
// when it cannot be read (a string or regular expression left open).
bool awk_program_redirects(std::string_view program);

}  // namespace engine::terminal::permissions
