#pragma once
// Blocklist fragments matched on the words of a command line, not on its text.
// A fragment is read as a shell command line: its program matches a simple
// command's program (by name; "mkfs" also covers "mkfs.ext4"), its options are
// a subset of the command's in any order and spelling ("-rf", "-f -r",
// "--recursive --force"), its operands occur among the command's after
// resolving "~", known variables and "..", an operand "*" stands for any words,
// "if=" covers any word that starts so, and a redirection covers writes to any
// target that starts with it. Fragments joined by "|" match commands of one
// pipeline in that order. The commands shells and eval are given as text
// ("bash -c '...'") are read too. A fragment the reader cannot take as simple commands,
// or a command line it cannot read, is compared as text (ignoring case; "*"
// matches anything between pieces).
//
//   find_blocking_fragment({"rm -rf /"}, "rm --force -r //", values)  // -> {fragment, "rm"}

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/terminal/permissions/shell_values.hpp"

namespace engine::terminal::permissions {

struct BlockMatch {
    std::string fragment;
    std::string program;  // the program of the command the fragment matched
};

std::optional<BlockMatch> find_blocking_fragment(const std::vector<std::string>& blocklist,
                                                 std::string_view command, const ShellValues& values);

// Every non-empty "*"-separated piece of `pattern` occurs in `text` in order,
// each searched from the end of the previous one, anchored at neither end.
bool pieces_in_order(std::string_view pattern, std::string_view text);

}  // namespace engine::terminal::permissions
