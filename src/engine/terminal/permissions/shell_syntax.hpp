#pragma once
// Reads a command line as bash would, far enough for the gate to judge each
// simple command of its lists and pipelines on its own. What the gate does not
// judge piece by piece is refused with the reason: command and process
// substitution, compound commands, subshells, function definitions,
// here-documents and text bash could not parse.
//
//   split_simple_commands("cd src && ls -la > out.txt")
//     -> [{words: [cd, src]}, {words: [ls, -la], redirections: [> out.txt]}]

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace engine::terminal::permissions {

struct ShellWord {
    std::string value;  // quotes removed, escapes applied; the exact value when `literal()`
    bool expands =
        false;            // holds a parameter expansion, $'...' or ~user: its value is known only at run time
    bool globs = false;   // holds an unquoted *, ? or [, or braces
    bool tilde = false;   // starts with an unquoted "~" alone or "~/": `value` keeps the "~"
    bool quoted = false;  // some part was quoted or escaped

    bool literal() const { return !expands && !globs; }
};

struct Redirection {
    std::string op;  // ">", ">>", ">|", "<", "<>", "&>", "&>>", ">&", "<&"
    ShellWord target;

    // Whether it opens its target for writing (descriptor copies do not).
    bool writes() const;
};

struct SimpleCommand {
    std::string text;                    // as written, without surrounding blanks
    std::vector<ShellWord> assignments;  // NAME=value words before the command word
    std::vector<ShellWord> words;        // the command word and its arguments
    std::vector<Redirection> redirections;
};

core::Result<std::vector<SimpleCommand>> split_simple_commands(std::string_view text);

}  // namespace engine::terminal::permissions
