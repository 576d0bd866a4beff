#pragma once
// Bash's arithmetic as the reading follows it: the text of "$(( ))", "(( ))",
// `let`, `for (( ; ; ))`, an indexed array's subscript, the operands of
// `[[ ]]`'s -eq and its kin, and the value an integer variable is given.
// The text is expanded first as bash expands it (its "$NAME" and "${NAME}",
// its inner "$(( ))", double quotes taken out), then evaluated as bash's
// expr.c evaluates it: numbers in base 10, 8 ("010"), 16 ("0x1f") and BASE#N
// (bases 2 to 64), 64-bit arithmetic that wraps, every operator at its
// precedence, a variable's value read as an expression of its own (nested
// no deeper than bash's limit), and assignments (=, op=, ++, --) made to the
// values as bash makes them, none in what &&, || and ?: leave unevaluated.
// A variable that may be in several cases the reading knows is read in each
// in turn (the text evaluated once for each, up to a bound), so what the text
// makes and assigns is known for each case.
// Where a value is not known the result is not known; a variable it assigns
// then holds a number not known, and an expression not known (a substitution,
// a value the line computed) may assign any variable a number, or fail: what
// is assigned after it may not be. Where the text
// may or may not be evaluated (a word that may not be expanded), what it may
// assign may or may not be assigned. An error (division by 0, a number too
// great for its base, an assignment to what is no variable) ends the
// evaluation, the assignments made before it kept.
//
//   ShellValues values(...);
//   evaluate_arithmetic("D = 2 * 3, E = D + 1", values)  // -> 7; D holds "6", E "7"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::terminal::permissions {

class ShellValues;

// Whether bash surely evaluates the text, or may (it stands in a part of a
// word that may not be expanded).
enum class Evaluation { Surely, Maybe };

struct ArithmeticResult {
    std::optional<std::int64_t> value;  // none where it is not known, or failed
    bool failed = false;                // bash reports an error
};

// `text` as bash evaluates it once expanded: the words of `let`, the operands
// of `[[ ]]`, an integer variable's value.
ArithmeticResult evaluate_arithmetic(std::string_view text, ShellValues& values,
                                     Evaluation evaluation = Evaluation::Surely);
// `text` as written in "$(( ))", "(( ))" or a subscript, which bash expands first.
ArithmeticResult evaluate_arithmetic_text(std::string_view text, ShellValues& values,
                                          Evaluation evaluation = Evaluation::Surely);

// A number as bash's arithmetic reads a constant ("12", "010", "0x1f",
// "2#101", wrapping past 64 bits); none where bash fails on it.
std::optional<std::int64_t> arithmetic_constant(std::string_view digits);

// The decimal number bash makes of `text` assigned to an integer variable;
// none where it is not known or fails.
std::optional<std::string> integer_value(std::string_view text, ShellValues& values);

}  // namespace engine::terminal::permissions
