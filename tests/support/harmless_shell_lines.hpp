#pragma once
// Command lines of harmless commands (echo, printf, true, :, cat reading a
// here-document) in the shapes where reading a line is hard: command and
// process substitutions nested in each other, case commands, parameter
// expansions with every operator and parentheses in their words, here-documents,
// comments, arithmetic and quotes. Most are lines bash reads; some are not.
// The choices come from `choose`, so a seeded generator and a fuzzer's bytes
// drive it alike.
//
//   std::mt19937 random(7);
//   auto line = test_support::harmless_shell_line([&](std::size_t n) { return random() % n; });

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace test_support {

// One of `n` choices, below n.
using Choose = std::function<std::size_t(std::size_t n)>;

std::string harmless_shell_line(const Choose& choose);

// Whether `bash -n` reads the line without a syntax error.
bool bash_reads(const std::string& line);

// Whether mode Full may refuse a line bash reads with this message: its
// reading ran out of its budget, or followed no more folders after changes of
// folder that may fail. Any other refusal of such a line is a misreading.
bool refusal_allowed_for_a_line_bash_reads(std::string_view message);

}  // namespace test_support
