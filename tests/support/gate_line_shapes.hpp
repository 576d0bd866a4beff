#pragma once
// Command lines shaped against the gate's own reading, of about a given
// length: brace groups that multiply, substitutions nested deep, a long path,
// a long option cluster, operands and "$PWD" after a long `cd`, operands in
// each of the many long folders a line may be in after it, a chain of
// `cd` into folders that do not exist, shells of their own that change what
// the line holds, subshells nested deep, here-documents, a substitution of
// many here-documents and comments, arithmetic that never closes, a case of
// many arms, env's split string, and the text printf and echo pipe into a
// shell. Their cost lies in reading the line alone: no file is walked, no
// repository read. The gate's benchmark times them, and its tests stop their
// judgement part way through.
//
//   for (const auto& shape : test_support::reading_shapes())
//       judge(shape.line(1 << 20), shape.full_mode ? Full : Allowlist);

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace test_support {

struct GateShape {
    std::string_view name;
    bool full_mode;  // judged in mode Full, else with the allowlist
    std::string (*line)(std::size_t bytes);
};

std::span<const GateShape> reading_shapes();

// `part` repeated after `head` until the line holds about `bytes`, then `last`.
std::string sized(std::string head, std::string_view part, std::string_view last, std::size_t bytes);

// `open` and `close` around `middle`, as deep as makes the line about `bytes` long.
std::string nested(std::string_view open, std::string_view middle, std::string_view close, std::size_t bytes);

}  // namespace test_support
