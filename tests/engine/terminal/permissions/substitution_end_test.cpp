// A substitution ends where bash ends it: a ")" in a quote, a comment, a
// here-document, a nested substitution, a parameter expansion's word or after
// a case's pattern closes nothing, and one that never closes has no end.
#include "engine/terminal/permissions/substitution_end.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace engine::terminal::permissions {
namespace {

TEST(SubstitutionEnd, IsWhereBashClosesIt) {
    struct Case {
        std::string substitution;  // from "$(" to the ")" bash closes it with, or never closed
        bool closes = true;
    };
    const Case cases[] = {
        {"$(ls ')')"},
        {"$(echo \"$(echo \")\")\")"},
        {"$(echo `echo \")\"`)"},
        {"$(echo \\))"},
        // Comments, where a word starts
        {"$(: # )\n)"},
        {"$(#)\n)"},
        {"$(echo a|#)\n)"},
        {"$(echo \\\n# )\n)"},
        {"$(echo a#b)"},
        {"$(echo $# ${#x})"},
        {"$(echo \"# )\")"},
        // Here-documents, their words as bash compares them
        {"$(cat <<E\n)\nE\n)"},
        {"$(cat <<-\"E\"\n\t)\n\tE\n)"},
        {"$(cat <<\\E; cat <<F\n(\nE\n)\nF\n)"},
        {"$(cat <<<x)"},
        {"$((1<<2))"},
        // A case's patterns, nested and in other compounds
        {"$(case a in a) echo A;; esac)"},
        {"$(case a in (a) echo A;& b|c) (echo B);;& *) esac)"},
        {"$(case a\nin\na) case b in b) :;; esac;; esac)"},
        {"$(if case a in a) true;; esac; then :; fi)"},
        {"$(case a in a) echo esac; esac)"},
        {"$(case a in esac)"},
        {"$(echo case a in a)"},
        {"$(for case in a; do :; done)"},
        // After the keywords that a compound command follows
        {"$(function g { case a in a) echo;; esac; }; g)"},
        {"$(function g\n{ case a in a) :;; esac; })"},
        {"$(function g ( ) case a in a) :;; esac)"},
        {"$(coproc case a in a) :;; esac)"},
        {"$(coproc { case a in a) :;; esac; })"},
        {"$(coproc N { case a in a) :;; esac; })"},
        {"$(coproc N case a in a) :;; esac)"},
        {"$(:; time -p case a in a) :;; esac)"},
        {"$(:; time -p -- case a in a) :;; esac)"},
        {"$(! case a in a) :;; esac)"},
        {"$(echo function case a in a)"},
        {"$(coproc echo x case a in a)"},
        // The word of a parameter expansion
        {"$(echo ${x%)} ${x:-(} ${#x})"},
        {"$(echo \"${x:-\")\"}\" ${x:-')'} ${x:-{)})"},
        {"$(echo $'a\\')')"},
        {"$(echo \\$'a\\')"},
        {"$(echo $(echo a)#b)"},
        // Never closed
        {"$(cat <<E\n)\n", false},
        {"$(: # )", false},
        {"$(echo (", false},
        {"$(echo ')", false},
    };
    for (const auto& [substitution, closes] : cases) {
        SCOPED_TRACE(substitution);
        const std::string line = "x=" + substitution + "; ls )";
        const auto end = substitution_end(line, 3);
        if (closes) {
            EXPECT_EQ(end, 2 + substitution.size());
        } else {
            EXPECT_EQ(end, std::nullopt);
        }
    }
}

// An arithmetic command ends where its parentheses close together; "<<" in
// it is a shift, never a here-document.
TEST(SubstitutionEnd, AnArithmeticCommandEndsAtTheDoubleParenthesis) {
    struct Case {
        std::string command;  // from "((" to its "))", or no arithmetic command
        bool closes = true;
    };
    const Case cases[] = {
        {"((x = 1 << 2\n))"},
        {"((x = $(cat <<E\n)\nE\n) ))"},
        {"((cd /); ls)", false},
        {"( (x) )", false},
    };
    for (const auto& [command, closes] : cases) {
        SCOPED_TRACE(command);
        const auto end = arithmetic_end(command + "; ls )", 0);
        if (closes) {
            EXPECT_EQ(end, command.size());
        } else {
            EXPECT_EQ(end, std::nullopt);
        }
    }
}

}  // namespace
}  // namespace engine::terminal::permissions
