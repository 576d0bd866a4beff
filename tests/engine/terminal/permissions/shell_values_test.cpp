// What the gate reads a word as, against what bash itself makes of it: the
// escapes of $'...', and the parameter forms whose value is known before the
// line runs. A form the gate cannot know must read as unknown, never as a
// wrong value.
#include "engine/terminal/permissions/shell_values.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "core/process.hpp"
#include "engine/terminal/permissions/shell_syntax.hpp"

namespace engine::terminal::permissions {
namespace {

const std::map<std::string, std::string> kEnvironment = {
    {"HOME", "/home/me"}, {"VT_SET", "value"}, {"VT_EMPTY", ""}, {"LC_ALL", "C.UTF-8"}};

// What bash prints for the word, in the same environment.
std::string bash_value(const std::string& word) {
    auto ran = core::process::run({"bash", "--noprofile", "--norc", "-c", "printf '%s' " + word},
                                  {.extra_env = kEnvironment, .timeout = std::chrono::seconds(10)});
    EXPECT_TRUE(ran && ran->success()) << word;
    return ran ? ran->stdout_text : std::string();
}

ShellWord only_word(const std::string& text) {
    auto commands = split_simple_commands("printf " + text);
    EXPECT_TRUE(commands && commands->size() == 1 && commands->front().words.size() == 2) << text;
    return commands && !commands->empty() && commands->front().words.size() == 2 ? commands->front().words[1]
                                                                                  : ShellWord{};
}

TEST(ShellValues, AnsiCQuotingReadsAsBashDecodesIt) {
    for (const std::string word :
         {"$'\\x72m'", "$'\\162m'", "r$'m'", "$'\\u0072m'", "$'\\u00e9t\\u00e9'", "$'\\U0001F600'", "$'a\\0b'c",
          "$'\\x00gone'kept", "$'\\cA\\e\\a'", "$'\\'q\\''", "$'\\xZZ'", "$'tab\\there'", "$'\\8\\q'",
          "$'\\x7z'", "$'\\1234'", "$'\\\\'"}) {
        SCOPED_TRACE(word);
        const auto read = only_word(word);
        EXPECT_TRUE(read.opaque) << "the gate's judge treats it as expanding";
        EXPECT_EQ(read.value, bash_value(word));
    }
}

TEST(ShellValues, ParameterFormsAreKnownExactlyWhereBashsValueIs) {
    const ShellValues values({"HOME=/home/me", "VT_SET=value", "VT_EMPTY="}, "/home/me");
    struct Case {
        std::string word;
        bool known;
    };
    const Case cases[] = {
        {"\"${HOME:?}\"", true},
        {"\"${HOME?}\"/x", true},
        {"\"${VT_EMPTY?}\"", true},
        {"\"${VT_UNSET:-/}\"", true},
        {"${VT_UNSET-/tmp}", true},
        {"\"${VT_EMPTY:-fallback}\"", true},
        {"\"${VT_EMPTY-fallback}\"", true},
        {"${VT_SET:-x}/y", true},
        {"${VT_UNSET:-~/x}", true},
        {"\"${VT_UNSET:-~/x}\"", true},
        {"\"${VT_UNSET:-a b}\"", true},
        {"${HOME}", true},
        {"${VT_UNSET:=x}/y", true},
        {"\"${VT_SET:+/}\"", true},
        {"\"${VT_UNSET:+/}\"", true},
        {"${VT_EMPTY+set}", true},
        {"\"${VT_EMPTY:+set}\"", true},
        {"${HOME:+~/x}", true},
        {"a=~/x:~", true},
        {"--dir=~", true},
        // Unknown: bash fails, splits, globs, assigns, or the form is not read
        {"\"${VT_EMPTY:?}\"", false},
        {"\"${VT_UNSET?}\"", false},
        {"${VT_UNSET:-a b}", false},
        {"${VT_UNSET:-*}", false},
        {"${VT_UNSET:=a b}", false},
        {"${VT_UNSET:+x}", false},
        {"${VT_UNSET:-~other}", false},
        {"${#HOME}", false},
        {"a=~other/x", false},
        {"\"${VT_UNSET:-$HOME}\"", false},
        // Missing from the environment, but bash gives them a value
        {"\"${PWD:-./build}\"", false},
        {"${RANDOM-1}", false},
        {"\"${SHLVL:-0}\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const auto value = values.value_of(only_word(c.word));
        ASSERT_EQ(value.has_value(), c.known);
        if (value) {
            EXPECT_EQ(value->text, bash_value(c.word));
        }
    }
}

TEST(ShellValues, AssignmentsChangeWhatLaterWordsMean) {
    ShellValues values({"HOME=/home/me", "D=/old"}, "/home/me");
    const auto dollar_d = only_word("$D");
    const auto tilde = only_word("~/x");
    values.assign("D", "/new");
    EXPECT_EQ(values.value_of(dollar_d)->text, "/new");
    values.assign("D", std::nullopt);
    EXPECT_FALSE(values.value_of(dollar_d)) << "a value the line computes is unknown";
    values.assign("HOME", "/");
    EXPECT_EQ(values.value_of(tilde)->text, "//x");
    values.assign("HOME", std::nullopt);
    EXPECT_FALSE(values.value_of(tilde));
}

}  // namespace
}  // namespace engine::terminal::permissions
