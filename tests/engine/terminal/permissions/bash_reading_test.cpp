// Mode Full refuses no line bash reads for the way it reads it: a
// substitution ends where bash ends it, whatever case commands, parameter
// expansions, here-documents, comments, arithmetic and quotes it holds. The
// only refusals such a line may get say that its reading ran out of its
// budget or of the folders it follows.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "engine/terminal/permissions/command_judge.hpp"
#include "engine/terminal/permissions/terminal_permissions.hpp"
#include "support/harmless_shell_lines.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::permissions {
namespace {

class FullModeReading : public testing::Test {
protected:
    Verdict judge(const std::string& line) const { return judge_command(policy, line, context); }

    test_support::TempDir dir;
    std::filesystem::path folder = std::filesystem::canonical(dir.path());
    JudgeContext context{.workspace = folder,
                         .start_dir = folder,
                         .search_path = {"/usr/bin", "/bin"},
                         .home = folder.string(),
                         .environment = {"HOME=" + folder.string()}};
    TerminalPermissions policy = [] {
        auto p = TerminalPermissions::defaults();
        p.security_mode = TerminalSecurityMode::Full;
        return p;
    }();
};

// A case pattern's ")" and a parenthesis in a parameter expansion's word close nothing.
TEST_F(FullModeReading, ParenthesesThatCloseNothingInASubstitution) {
    for (const std::string line : {
             "x=$(case a in a) echo A ;; esac); echo $x",
             "echo $(case a in a) echo 1;; esac)",
             "echo $(case a in (a) echo 1;; b|c) echo 2;& *) :;;& esac) done",
             "cat <(case a in a) case b in b) echo;; esac;; esac)",
             "echo $(if case a in a) true;; esac; then echo y; fi)",
             "echo $(echo ${x%)})",
             "echo $(function g { case a in a) echo;; esac; }; g)",
             "cat <(coproc N { case a in a) :;; esac; })",
             "echo $(coproc case a in a) :;; esac)",
             "echo $(echo ${x:-)} ${x#(} \"${x:-\")\"}\" ${x:-')'})",
             "echo $(echo $'a\\')')",
             "git commit -m \"$(cat <<'EOF'\nfix (the case a) part\nEOF\n)\"",
         }) {
        SCOPED_TRACE(line);
        const auto verdict = judge(line);
        EXPECT_EQ(verdict.kind, Verdict::Kind::Allowed) << verdict.message;
    }
}

// What another shell reads is read as that shell takes it: a backquote's body
// once bash has taken its escapes out, a coproc of a compound command, a
// here-string inside a substitution, and a word a shell may read as a file
// name is no text that must be read to its end.
TEST_F(FullModeReading, TextsAreReadAsTheShellThatReadsThemTakesThem) {
    for (const std::string line : {
             "echo `echo \\\\'`",
             "echo \"`echo \\\"a  b\\\"`\"",
             "echo `echo \\`echo \\\\\\`echo deep\\\\\\`\\``",
             "echo $(cat <<<'x'\n)",
             "coproc { case a in a) :;; esac; }",
             "coproc if true; then :; fi",
             "echo \"${x:-$'\\''}\" ${x:-$'\\')'}",
             "bash \"it's a script.sh\"",
             "sh -c 'echo \"$1\"' sh \"it's\"",
         }) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(test_support::bash_reads({line}));
        const auto verdict = judge(line);
        EXPECT_EQ(verdict.kind, Verdict::Kind::Allowed) << verdict.message;
    }
}

// Lines of harmless commands drawn at random: each that Full refuses for
// another reason than its budget or its folders must be one bash cannot read.
TEST_F(FullModeReading, RefusesNoGeneratedLineThatBashReads) {
    std::mt19937 random(99);
    const test_support::Choose choose = [&](std::size_t n) { return random() % n; };
    for (int i = 0; i < 10000; ++i) {
        const auto line = test_support::harmless_shell_line(choose);
        const auto verdict = judge(line.line);
        if (verdict.kind == Verdict::Kind::Allowed ||
            test_support::refusal_allowed_for_a_line_bash_reads(verdict.message))
            continue;
        EXPECT_FALSE(test_support::bash_reads(line)) << line.line << "\n  refused: " << verdict.message;
    }
}

}  // namespace
}  // namespace engine::terminal::permissions
