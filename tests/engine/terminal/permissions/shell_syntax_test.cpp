// The lenient reading of redirections: the words bash expands as it makes
// them, in the order written, here-strings among the targets, and the compound
// command that a command of redirections alone belongs to.
#include "engine/terminal/permissions/shell_syntax.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/terminal/permissions/reading_budget.hpp"

namespace engine::terminal::permissions {
namespace {

std::vector<SimpleCommand> read(const std::string& line) {
    ReadingBudget budget(line.size());
    return read_commands_leniently(line, budget);
}

TEST(ShellSyntax, RedirectionWordsComeInTheOrderBashMakesThem) {
    struct Row {
        std::string line;
        std::vector<std::string> words;  // of the first command, each a target or "<<<" and its word
    };
    const Row rows[] = {
        {": >a", {">a"}},
        {": <<< b", {"<<<b"}},
        {": >a <<< b 2>c <<< d", {">a", "<<<b", "2>c", "<<<d"}},
        {": <<< b <<< d >a", {"<<<b", "<<<d", ">a"}},
        {"<<< b", {"<<<b"}},
        {"cat <<E >a\nbody\nE", {">a"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const auto commands = read(row.line);
        ASSERT_FALSE(commands.empty());
        std::vector<std::string> words;
        for (const auto& [word, redirection] : redirection_words(commands.front())) {
            const std::string op =
                !redirection ? "<<<"
                             : (redirection->descriptor ? std::to_string(*redirection->descriptor) : "") +
                                   redirection->op;
            words.push_back(op + word->value);
        }
        EXPECT_EQ(words, row.words);
    }
}

TEST(ShellSyntax, RedirectionsAloneAfterACompoundBelongToIt) {
    struct Row {
        std::string line;
        bool subshell;
        std::optional<std::string> function;
    };
    const Row rows[] = {
        {"( : ) >a", true, std::nullopt},
        {"{ :; } >a", false, std::nullopt},
        {"while false; do :; done >a", false, std::nullopt},
        {"f() { :; } >a", false, "f"},
        {"function g { :; } <<< x", false, "g"},
        {"f() ( : ) >a", true, "f"},
        // A separator between makes them a command of their own
        {"( : ); >a", false, std::nullopt},
        {"f() { :; }\n>a", false, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const auto commands = read(row.line);
        ASSERT_FALSE(commands.empty());
        const auto& last = commands.back();
        EXPECT_TRUE(last.words.empty());
        EXPECT_EQ(last.shells.redirects_subshell, row.subshell);
        EXPECT_EQ(last.shells.redirects_function, row.function);
    }
}

}  // namespace
}  // namespace engine::terminal::permissions
