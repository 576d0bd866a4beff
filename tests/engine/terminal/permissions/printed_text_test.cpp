// What echo and printf write, against what bash's own builtins write for the
// same words; what the reading cannot know is none, never a wrong text.
#include "engine/terminal/permissions/printed_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/process.hpp"

namespace engine::terminal::permissions {
namespace {

TEST(PrintedText, EchoAndPrintfWriteWhatBashWrites) {
    const std::vector<std::vector<std::string>> commands = {
        {"echo", "cd ~", "&&", "rm -rf ./*"},
        {"echo", "-n", "ls"},
        {"echo", "-e", "cd ~\\nrm\\t-rf\\x20x\\0101\\c", "gone"},
        {"echo", "-E", "a\\nb"},
        {"echo", "-x", "a\\nb"},
        {"echo", "--", "-n"},
        {"printf", "ls\\n"},
        {"printf", "%s\\n", "cd ~", "rm -rf ./*"},
        {"printf", "%s=%s;", "a", "b", "c"},
        {"printf", "%b|%%|\\101\\x41\\\"", "x\\ty\\0101"},
        {"printf", "%b-", "a\\cb", "c"},
        {"printf", "--", "no directive", "extra"},
    };
    for (const auto& words : commands) {
        std::string line = words.front();
        // Each argument is wrapped in single quotes so bash sees it as one word. None of these
        // words contains a single quote, so no escaping is needed.
        for (std::size_t i = 1; i < words.size(); ++i) line += " '" + words[i] + "'";
        SCOPED_TRACE(line);
        // Both --noprofile and --norc keep startup files from changing how bash runs these
        // builtins.
        const auto bash = core::process::run({"bash", "--noprofile", "--norc", "-c", line},
                                             {.timeout = std::chrono::seconds(10)});
        ASSERT_TRUE(bash && bash->success());
        // The budget equals the line's length in characters.
        ReadingBudget budget(line.size());
        const std::vector<std::string> arguments(words.begin() + 1, words.end());
        // The text must match bash's stdout byte for byte, trailing newlines and text cut off by
        // \c included.
        EXPECT_EQ(printed_text(words.front(), arguments, budget), bash->stdout_text);
    }
}

TEST(PrintedText, WhatItCannotKnowOrPayForIsNone) {
    const std::vector<std::vector<std::string>> commands = {
        {"printf", "%d", "1"},
        {"printf", "-v", "x", "ls"},
        {"printf", "\\u0041"},
        {"cat", "x"},
    };
    for (const auto& words : commands) {
        ReadingBudget budget(1);
        const std::vector<std::string> arguments(words.begin() + 1, words.end());
        EXPECT_EQ(printed_text(words.front(), arguments, budget), std::nullopt)
            << words.front() << " " << words[1];
    }
    // A format used again for every argument makes more than the budget pays for.
    std::vector<std::string> many(100000, "a");
    // The format is 1000 x's followed by %s. It is reused for each of the other 99,999 arguments,
    // about 100 million characters against a budget of 200,000.
    many.front() = std::string(1000, 'x') + "%s";
    ReadingBudget budget(many.size() * 2);
    EXPECT_EQ(printed_text("printf", many, budget), std::nullopt);
}

}  // namespace
}  // namespace engine::terminal::permissions
