#include "support/gate_line_shapes.hpp"

#include <array>

namespace test_support {
namespace {

const std::string& long_cd() {
    static const std::string line = "cd " + sized("/", "dddddddd/", "d", 4000) + "; ";
    return line;
}

// The long `cd`, then as many `cd` into a folder that may not exist as the
// reading follows: the line may be in any of 64 long folders.
const std::string& long_cd_then_cds_that_may_fail() {
    static const std::string line = sized(long_cd(), "cd a; ", "", long_cd().size() + 63 * 6);
    return line;
}

// A value that every copy of what the line holds carries.
const std::string& long_value() {
    static const std::string assignment = "v=" + std::string(1000, 'v') + "; ";
    return assignment;
}

// Four groups that fill the line: their product grows with the fourth power of its length.
std::string brace_groups(std::size_t bytes) {
    const auto group = sized("{a", ",a", "}", bytes / 4 - 2);
    return "touch " + group + group + group + group;
}

constexpr auto kShapes = std::to_array<GateShape>({
    {"BraceGroups", false, brace_groups},
    {"NestedSubstitutions", true,
     [](std::size_t bytes) { return nested("echo $(", "x", ")", bytes) + "; rm --force -r /"; }},
    {"LongRelativePath", false, [](std::size_t bytes) { return sized("touch ", "a/", "f", bytes); }},
    {"OptionCluster", false, [](std::size_t bytes) { return sized("rm -", "v", " a", bytes); }},
    {"FullOperandsAfterLongCd", true,
     [](std::size_t bytes) { return sized(long_cd() + "ls", " a", "", bytes); }},
    {"FullOperandsInEachOfManyLongFolders", true,
     [](std::size_t bytes) { return sized(long_cd_then_cds_that_may_fail() + "ls", " a", "", bytes); }},
    {"FullPwdAfterLongCd", true,
     [](std::size_t bytes) { return sized(long_cd() + "echo", " $PWD", "", bytes); }},
    {"FullCdChain", true,
     [](std::size_t bytes) { return sized("cd /vestrel-missing; ", "cd a; ", "rm -rf *", bytes); }},
    {"FullSubshellsThatMove", true,
     [](std::size_t bytes) { return sized(long_value(), "(cd /tmp); ", "rm -rf ./x", bytes); }},
    {"FullPipelineAssignments", true,
     [](std::size_t bytes) { return sized(long_value(), "x=1 | ", "rm -rf ./x", bytes); }},
    {"FullSubshellsNested", true,
     [](std::size_t bytes) { return nested("( cd a; ", "ls", " )", bytes) + "; rm -rf ./x"; }},
    {"FullHereDocuments", true,
     [](std::size_t bytes) { return sized("", "cat <<E\ncd /tmp\nE\n", "rm -rf ./x", bytes); }},
    {"FullSubstitutionOfHereDocuments", true,
     [](std::size_t bytes) { return sized("x=$(", "cat <<E\n(\nE\n: # )\n", "); rm -rf ./x", bytes); }},
    // Arithmetic over three variables of two cases each: each text read in eight ways.
    {"FullArithmeticOverCases", true,
     [](std::size_t bytes) {
         return sized(long_value() + "D=1; E=2; F=3; [ -n \"$(f)\" ] && D=4; [ -n \"$(f)\" ] && E=5; "
                                     "[ -n \"$(f)\" ] && F=6; ",
                      "(( G = D + E + F )); ", "rm -rf ./x", bytes);
     }},
    {"FullArithmeticThatNeverCloses", true, [](std::size_t bytes) { return sized("", "((;", "", bytes); }},
    {"FullCaseArms", true, [](std::size_t bytes) { return sized("case a in ", "a) :;; ", "esac", bytes); }},
    // env's split string, its words joined by escaped blanks, then what env runs.
    {"FullEnvSplitString", true,
     [](std::size_t bytes) { return sized("env -S 'ls", "\\_-l\\_./x", "'", bytes); }},
    // The text printf pipes into a shell, which the shell reads as its commands.
    {"FullPrintedTextToShell", true,
     [](std::size_t bytes) { return sized("printf '%s\\n' '", "ls ./x; ", "' | sh", bytes); }},
    // The same through echo -e, whose escapes make the shell's lines.
    {"FullEchoedTextToShell", true,
     [](std::size_t bytes) { return sized("echo -e '", "ls ./x\\n", "' | sh", bytes); }},
});

}  // namespace

std::span<const GateShape> reading_shapes() { return kShapes; }

std::string sized(std::string head, std::string_view part, std::string_view last, std::size_t bytes) {
    while (head.size() + part.size() + last.size() <= bytes) head += part;
    return head += last;
}

std::string nested(std::string_view open, std::string_view middle, std::string_view close,
                   std::size_t bytes) {
    const auto levels = bytes / (open.size() + close.size());
    std::string line;
    for (std::size_t i = 0; i < levels; ++i) line += open;
    line += middle;
    for (std::size_t i = 0; i < levels; ++i) line += close;
    return line;
}

}  // namespace test_support
