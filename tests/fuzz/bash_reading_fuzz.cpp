// The input's bytes choose a command line of harmless commands (the tests'
// generator: substitutions and backquotes, case commands, parameter
// expansions, here-documents, comments, arithmetic, quotes, functions, coproc,
// select, time, conditionals, arrays, namerefs and texts given to other
// shells), or, after a first byte 0xAA, a line of the commands that assign
// variables in every way bash has (support/assignment_lines.hpp). Mode Full
// refuses none that bash reads (the line and every text it
// gives a shell) but for its budget or its folders. bash is asked only about a
// line Full refuses, so an input costs a process only where the two may disagree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "engine/terminal/permissions/command_judge.hpp"
#include "engine/terminal/permissions/module_log.hpp"
#include "fuzz_check.hpp"
#include "support/assignment_lines.hpp"
#include "support/harmless_shell_lines.hpp"

namespace permissions = engine::terminal::permissions;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto policy = [] {
        permissions::logger()->set_level(spdlog::level::off);
        auto p = permissions::TerminalPermissions::defaults();
        p.security_mode = permissions::TerminalSecurityMode::Full;
        return p;
    }();
    // The lines only read and write nothing; judging them reads the folder at most.
    static const auto folder = std::filesystem::temp_directory_path();
    static const permissions::JudgeContext context{.workspace = folder,
                                                   .start_dir = folder,
                                                   .search_path = {"/usr/bin", "/bin"},
                                                   .home = folder.string(),
                                                   .environment = {"HOME=" + folder.string()}};
    std::size_t at = 0;
    const test_support::Choose choose = [&](std::size_t n) { return at < size ? data[at++] % n : 0; };
    const bool assigns = size > 0 && data[0] == 0xAA;
    at = assigns ? 1 : 0;
    const auto line = assigns ? test_support::ShellLine{.line = test_support::assignment_line(choose).line}
                              : test_support::harmless_shell_line(choose);
    const auto verdict = permissions::judge_command(policy, line.line, context);
    if (verdict.kind == permissions::Verdict::Kind::Allowed ||
        test_support::refusal_allowed_for_a_line_bash_reads(verdict.message))
        return 0;
    if (test_support::bash_reads(line)) {
        std::fprintf(stderr, "refused: %s\n", verdict.message.c_str());
        fuzz::property_failed("mode Full refused a line bash reads", __FILE__, __LINE__);
    }
    return 0;
}
