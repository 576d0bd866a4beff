#pragma once
// Command lines of harmless commands that assign variables in every way bash
// has: NAME=value with the parameter forms, declare, typeset, local, export
// and readonly with their options ("+" forms, "--", -p), unset (-v, -f, -n,
// elements), read, printf -v, mapfile, readarray, getopts, let, wait -p,
// arithmetic in "$(( ))", "(( ))", subscripts and "[[ ]]", for and select
// loops, coproc NAME, "{NAME}>" redirections, arrays, namerefs, prefix
// assignments before eval, source, command, builtin and a function, `set --`
// and `shift`, `cd` that may fail, defaults and arithmetic in words, prefix
// assignments and redirection targets read in bash's order of expansion;
// joined by ";", "&&", "||", if and case.
// Computed parts are `$(printf %s "$VT_OUTn")`: a test runs the line with each
// part's output taking each of a few texts. Beside the line, what the
// blocklist's reading must know of each name it probes at the line's end:
// the names a line writes in a form README names as followed stay Exact (the
// reading's belief must be bash's value, or exactly the cases bash may take),
// a loop's name that may break out, and a value joined from two names that
// the ways of a condition set, only Cases (no case may be missing, nor a
// value the reading gives up on), and a name written in a form that is not
// followed, or from one, only Any (the belief must hold bash's value).
// Process ids and descriptor numbers are compared as set or unset (Presence).
// The choices come from `choose`, so a seeded generator drives it.
//
//   std::mt19937 random(7);
//   auto line = test_support::assignment_line([&](std::size_t n) { return random() % n; });

#include <cstddef>
#include <map>
#include <string>

#include "support/harmless_shell_lines.hpp"

namespace test_support {

enum class Expect { Exact, Cases, Any, Presence };

struct AssignmentLine {
    std::string line;
    std::map<std::string, Expect> names;  // each name probed at the line's end
    std::size_t computed_parts = 0;       // VT_OUT1 ... VT_OUTn
};

AssignmentLine assignment_line(const Choose& choose);

// The folders below the one the line starts in that its `cd`s may enter.
inline constexpr const char* kAssignmentFolders[] = {"a", "b"};

}  // namespace test_support
