#pragma once
// Command lines of harmless commands (echo, printf, true, :, cat reading a
// here-document) in the shapes where reading a line is hard: command and
// process substitutions and backquotes nested in each other, case commands,
// parameter expansions with every operator and parentheses in their words,
// here-documents (inside substitutions and backquotes too), comments,
// arithmetic and quotes, functions defined with and without the `function`
// keyword, coproc with and without a name, select, `time -p`, `!`, `[[ ... =~
// (...) ]]`, arrays, namerefs, and texts given to another shell (`bash -c`,
// `eval`, a here-string, printf or echo piped into one). Most are lines bash
// reads; some are not. The choices come from `choose`, so a seeded generator
// and a fuzzer's bytes drive it alike.
//
//   std::mt19937 random(7);
//   auto line = test_support::harmless_shell_line([&](std::size_t n) { return random() % n; });

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// One of `n` choices, below n.
using Choose = std::function<std::size_t(std::size_t n)>;

struct ShellLine {
    std::string line;
    // The texts another shell reads only as the line runs, as that shell reads
    // them: the bodies of backquotes once bash has taken their escapes out,
    // and the texts given to `bash -c`, `eval`, a here-string or a pipe into sh.
    std::vector<std::string> shell_texts;
};

ShellLine harmless_shell_line(const Choose& choose);

// Whether `bash -n` reads the line, and each of its shell texts, without a
// syntax error (`bash -n` itself does not read those texts).
bool bash_reads(const ShellLine& line);

// Whether mode Full may refuse a line bash reads with this message: its
// reading ran out of its budget, or followed no more folders after changes of
// folder that may fail. Any other refusal of such a line is a misreading.
bool refusal_allowed_for_a_line_bash_reads(std::string_view message);

}  // namespace test_support
