// What the gate reads a word as, against what bash itself makes of it: the
// escapes of $'...', and the parameter forms whose value is known before the
// line runs. A form the gate cannot know must read as unknown, never as a
// wrong value.
#include "engine/terminal/permissions/shell_values.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "core/process.hpp"
#include "engine/terminal/permissions/blocklist.hpp"
#include "engine/terminal/permissions/shell_syntax.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::permissions {
namespace {

const std::map<std::string, std::string> kEnvironment = {
    {"HOME", "/home/me"}, {"VT_SET", "value"}, {"VT_EMPTY", ""}, {"VT_WIDE", "\u00e9t\u00e9"}, {"LC_ALL", "C.UTF-8"}};

// What bash prints for the word, in the same environment.
std::string bash_value(const std::string& word) {
    auto ran = core::process::run({"bash", "--noprofile", "--norc", "-c", "printf '%s' " + word},
                                  {.extra_env = kEnvironment, .timeout = std::chrono::seconds(10)});
    EXPECT_TRUE(ran && ran->success()) << word;
    return ran ? ran->stdout_text : std::string();
}

// The word as the blocklist's lenient reading takes it, quotes inside "${...}" and all.
ShellWord leniently_read_word(const std::string& text) {
    ReadingBudget budget(text.size());
    // The line's own command comes first, the bodies of its substitutions after it.
    const auto commands = read_commands_leniently("printf " + text, budget);
    const bool one_word = !commands.empty() && commands.front().words.size() == 2;
    EXPECT_TRUE(one_word && !budget.cut_short_reason()) << text;
    return one_word ? commands.front().words[1] : ShellWord{};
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
        EXPECT_EQ(ShellValues().value_of(read), std::nullopt) << "the gate's judge treats it as expanding";
        EXPECT_EQ(read.value, bash_value(word));
        ShellValues spelled;
        spelled.read_quotes_as_spelled();
        EXPECT_EQ(spelled.literal_value_of(read), read.value) << "the blocklist reads it as bash decodes it";
    }
}

// A word's value is known exactly where `known` says, and is then what bash prints for it.
struct ValueCase {
    std::string word;
    bool known;
};
void expect_values_as_bash_gives_them(const ShellValues& values, std::span<const ValueCase> cases,
                                      ShellWord (*read)(const std::string&)) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const auto value = values.value_of(read(c.word));
        ASSERT_EQ(value.has_value(), c.known);
        if (value) {
            EXPECT_EQ(value->text, bash_value(c.word));
        }
    }
}

TEST(ShellValues, ParameterFormsAreKnownExactlyWhereBashsValueIs) {
    const ShellValues values({"HOME=/home/me", "VT_SET=value", "VT_EMPTY=", "VT_WIDE=\u00e9t\u00e9"}, "/home/me");
    const ValueCase cases[] = {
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
        {"\"${VT_UNSET:-$HOME}\"", true},
        {"a=~/x:~", true},
        {"--dir=~", true},
        // A "~" bash leaves as it is: after a later "=", a quoted ":", or in no assignment
        {"a=b=~/x", true},
        {"a=x\":\"~/y", true},
        {"x:~/y", true},
        {"2~2p", true},
        // A part cut by a word that matches only itself, or taken by numbers
        {"\"${HOME%/}\"", true},
        {"\"${HOME%/me}\"/x", true},
        {"${HOME%%me}", true},
        {"${HOME#/home/}", true},
        {"\"${HOME##/}\"", true},
        {"${VT_SET#}", true},
        {"\"${VT_UNSET%x}\"", true},
        {"\"${HOME:0}\"", true},
        {"${HOME:1:4}", true},
        {"${HOME: -2}", true},
        {"${HOME:1:-1}", true},
        {"\"${HOME:99}\"x", true},
        {"\"${HOME: -99}\"x", true},
        {"\"${VT_UNSET:2}\"x", true},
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
        {"${HOME%/*}", false},
        {"${HOME#?}", false},
        {"${HOME%[e]}", false},
        {"${HOME:1:-9}", false},
        {"${HOME:1+1}", false},
        {"${VT_WIDE:1}", false},
        // Missing from the environment, but bash gives them a value
        {"\"${PWD:-./build}\"", false},
        {"${RANDOM-1}", false},
        {"\"${SHLVL:-0}\"", false},
        {"\"${PWD%/}\"", false},
    };
    expect_values_as_bash_gives_them(values, cases, only_word);
}

// The word of "-", "=" and "+" is read as bash expands it there: its quotes,
// escapes, "~", expansions and $'...', outside double quotes and inside them;
// a word of several parts is known where each part is.
TEST(ShellValues, ParameterWordsAreReadAsBashExpandsThem) {
    ShellValues values({"HOME=/home/me", "VT_SET=value", "VT_EMPTY="}, "/home/me");
    values.read_quotes_as_spelled();
    const ValueCase cases[] = {
        {"\"${VT_UNSET:-$HOME}\"/x", true},
        {"${VT_UNSET-$HOME}", true},
        {"\"${VT_UNSET:-${HOME%/me}}/you\"", true},
        {"\"${VT_UNSET:-${VT_ALSO_UNSET:-$HOME}}\"", true},
        {"\"${VT_UNSET:-\"$HOME\"/a}\"", true},
        {"${VT_UNSET:-\"$HOME\"}", true},
        {"${VT_UNSET:-'a b'}", true},
        {"\"${VT_UNSET:-'a'}\"", true},
        {"\"${VT_UNSET:-'}'}\"", true},
        {"${VT_UNSET:-\"}\"}", true},
        {"\"${VT_UNSET:-\\\"\\$\\\\a}\"", true},
        {"${VT_UNSET:-a\\ b}", true},
        {"\"${VT_UNSET:-a\\ b}\"", true},
        {"${VT_UNSET:-~}/x", true},
        {"\"${VT_UNSET:-~}\"", true},
        {"${VT_UNSET:-$'\\x2f'}", true},
        {"\"${VT_UNSET:-$'\\x2f'}\"", true},
        {"${VT_UNSET:-$\"a b\"}", true},
        {"\"${VT_EMPTY:-$VT_SET}\"", true},
        {"\"${VT_SET:+$HOME/}\"x", true},
        {"\"${VT_UNSET:+$HOME/}\"x", true},
        {"\"${VT_EMPTY+$HOME}\"", true},
        {"\"${VT_EMPTY:+$HOME}\"x", true},
        {"\"${VT_SET?$HOME}\"", true},
        {"\"${VT_UNSET:=$HOME/a}\"", true},
        // A word made of several parts, each known
        {"\"$HOME\"/$'victim'", true},
        {"\"$HOME\"$''", true},
        {"$'/'\"$HOME\"$\"/x\"", true},
        // Split or matched as a pattern, or known only as the line runs
        {"${VT_UNSET:-a b}", false},
        {"${VT_UNSET:-*}", false},
        {"${VT_UNSET:-$(echo a)}", false},
        {"${VT_UNSET:-`echo a`}", false},
        {"${VT_UNSET:-~other}", false},
        {"${VT_UNSET:-\"$@\"}", false},
        {"\"${VT_UNSET:-$PWD}\"", false},
        {"\"${VT_UNSET:?$HOME}\"", false},
    };
    expect_values_as_bash_gives_them(values, cases, leniently_read_word);
}

// Where the line gave a variable a value the reading cannot know (set, empty
// or holding some text, as `c=$(...)` leaves it), a parameter form of it may
// take each case: its word, nothing, or a value not known, and where it may
// be empty, the command may not run at all (":?"). A variable named twice in
// one word takes the same case both times.
TEST(ShellValues, AValueTheLineComputedTakesEveryCase) {
    ShellValues values({"HOME=/home/me"}, "/home/me");
    values.assign("c", std::nullopt);
    using Fields = std::vector<std::string>;
    struct Case {
        std::string word;
        std::vector<Fields> fields;
        bool unknown;
    };
    const Case cases[] = {
        {"\"${c:-/x}\"", {{"/x"}}, true},
        {"\"${c-/x}\"", {{""}}, true},
        {"\"${c:+/x}\"", {{""}, {"/x"}}, false},
        {"${c+/x}", {{"/x"}}, false},
        {"\"${c:=/x}\"", {{"/x"}}, true},
        {"\"${c:?}\"", {}, true},
        {"\"${c?}\"", {{""}}, true},
        {"${c:+a}${c:-b}", {{"b"}}, true},
        {"\"${c:+$HOME}\"/x", {{"/x"}, {"/home/me/x"}}, false},
        {"${c:-${HOME}}", {{"/home/me"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const auto cases_of = values.field_cases(leniently_read_word(c.word));
        std::vector<Fields> fields;
        for (const auto& way : cases_of.fields) {
            Fields texts;
            for (const auto& field : way) texts.push_back(field.text);
            fields.push_back(std::move(texts));
        }
        std::ranges::sort(fields);
        auto expected = c.fields;
        std::ranges::sort(expected);
        EXPECT_EQ(fields, expected);
        EXPECT_EQ(cases_of.unknown, c.unknown);
        if (c.unknown || c.fields.size() != 1) {
            EXPECT_EQ(values.value_of(leniently_read_word(c.word)), std::nullopt) << "no one value";
        }
    }
}

// "${NAME=word}" assigns where bash surely expands it; where it may or may not
// (its variable's value computed by the line, or inside a word that may not be
// expanded), the variable may hold what it held, or the word.
TEST(ShellValues, AssignedDefaultsHoldWhereBashSurelyAssignsThem) {
    ShellValues values({"HOME=/home/me", "SET=/s"}, "/home/me");
    values.assign("c", std::nullopt);
    for (const auto* word : {"${u:=/x}", "${SET:=/no}", "${u2:-${v:=/y}}", "${c:-${w:=/z}}", "${c:=/q}"})
        values.take_assigned_defaults(leniently_read_word(word));
    EXPECT_EQ(values.literal_value_of(only_word("$u")), "/x");
    EXPECT_EQ(values.literal_value_of(only_word("$SET")), "/s");
    EXPECT_EQ(values.literal_value_of(only_word("$v")), "/y");
    EXPECT_EQ(values.cases_of("w"), (VariableCases{.unset = true, .values = {"/z"}}))
        << "unset before, or the word";
    EXPECT_EQ(values.cases_of("c"), (VariableCases{.values = {"/q"}, .unknown = true}))
        << "the text it held, or the word where it was empty";

    // A word whose own default assigns the same variable, which held one of several values.
    values.assign_cases("k", {.values = {"", "/a"}});
    values.take_assigned_defaults(leniently_read_word("${k:=${k:=/in}/out}"));
    const auto k = values.cases_of("k");
    for (const auto* held : {"/a", "/in/out"})
        EXPECT_NE(std::ranges::find(k.values, held), k.values.end()) << held;
}

// bash expands a word's parameters in order, each after the defaults before
// it were assigned: a word that reads again a variable its own "${NAME=word}"
// or "${NAME:=word}" assigned is not known (it would be "$HOME/" here), while
// one that reads it only before, or inside that default's own word, is.
TEST(ShellValues, AWordThatReadsAgainWhatItsDefaultAssignedIsNotKnown) {
    struct Case {
        std::string word;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"\"/h/${Y:=}${Y-ws/out}\"", std::nullopt},
        {"\"${Y=a}$Y\"", std::nullopt},
        {"\"${X:-${Y:=a}}${Y}\"", std::nullopt},
        {"\"${r:=}${Y-ws/out}\"", std::nullopt},
        {"\"$Y${Y:=a}\"", "a"},
        {"\"${Y:=${Y:-a}b}\"", "ab"},
        {"\"${Y:=a}${Z-b}\"", "ab"},
        {"\"$((1))${Y:=a}\"", "1a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        ShellValues values({"HOME=/h"}, "/h");
        values.refer("r", "Y");
        const auto value = values.value_of(leniently_read_word(c.word));
        EXPECT_EQ(value ? std::optional(value->text) : std::nullopt, c.value);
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

TEST(ShellValues, PwdIsTheFolderEachCdMovesTo) {
    test_support::TempDir dir;
    const std::string root = std::filesystem::canonical(dir.path()).string();
    std::filesystem::create_directories(root + "/ws");
    std::filesystem::create_directories(root + "/other");
    ShellValues values({"PWD=/from/the/environment"}, "/home/me");
    const auto pwd = only_word("\"$PWD\"");
    auto value = [&] {
        auto read = values.literal_value_of(pwd);
        return read ? std::optional(*read) : std::nullopt;
    };
    EXPECT_EQ(value(), std::nullopt) << "bash sets PWD itself";
    values.enter_folder(root + "/ws");
    EXPECT_EQ(value(), root + "/ws");
    values.enter_folder("../other/./x/..");
    EXPECT_EQ(value(), root + "/other");
    values.assign("PWD", "/set");
    EXPECT_EQ(value(), "/set") << "the line may set it";
    EXPECT_EQ(values.folder(), root + "/other") << "without moving";
    values.enter_folder("/");
    EXPECT_EQ(value(), "/");
    values.enter_folder(std::nullopt);
    EXPECT_EQ(value(), std::nullopt) << "cd to an unknown folder";
    EXPECT_EQ(values.folders(), std::vector<std::string>{"/"}) << "which may fail and stay";
    values.enter_folder("relative");
    EXPECT_EQ(value(), std::nullopt) << "relative to an unknown folder";
    values.enter_folder("/" + std::string(PATH_MAX, 'a'));
    EXPECT_EQ(value(), std::nullopt) << "no path names a folder this deep";
}

// An unquoted value is split into the words bash makes of it with the IFS the
// line set: blanks in runs, other separators one by one, an empty value no
// word at all unless some part of the word is quoted.
TEST(ShellValues, UnquotedValuesSplitIntoTheWordsBashMakes) {
    struct Case {
        std::string ifs;
        std::string value;
        std::string word;
    };
    const Case cases[] = {
        {" \t\n", "-rf /home/me", "$a"},
        {" \t\n", "  a \t b\n", "$a"},
        {" \t\n", "", "$a"},
        {" \t\n", "", "\"$a\""},
        {" \t\n", "a b", "x${a}y"},
        {" \t\n", "a b", "\"$a\"$a"},
        {":", "a::b:", "$a"},
        {":", ":a", "$a"},
        {" :", " :b", "$a"},
        {" :", "a : b", "$a"},
        {" :", "a: :b", "$a"},
        {"", "a b", "$a"},
        {"/", "/usr/lib", "$a"},
        {" :", " a: ", "x$a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("IFS='" + c.ifs + "' a='" + c.value + "' " + c.word);
        ShellValues values({"HOME=/home/me"}, "/home/me");
        values.assign("IFS", c.ifs);
        values.assign("a", c.value);
        const auto fields = values.fields_of(only_word(c.word));
        ASSERT_TRUE(fields);
        std::string read;
        for (const auto& field : *fields) read += "[" + field.text + "]";
        const auto bash = core::process::run(
            {"bash", "--noprofile", "--norc", "-c",
             "IFS='" + c.ifs + "'; a='" + c.value + "'; set -- " + c.word + "; for w; do printf '[%s]' \"$w\"; done"},
            {.extra_env = {{"HOME", "/home/me"}}, .timeout = std::chrono::seconds(10)});
        ASSERT_TRUE(bash && bash->success());
        EXPECT_EQ(read, bash->stdout_text);
    }

    ShellValues values({"HOME=/home/me"}, "/home/me");
    values.assign("a", "x y");
    values.assign("IFS", std::nullopt);
    EXPECT_FALSE(values.fields_of(only_word("$a"))) << "separators not known";
    EXPECT_FALSE(values.value_of(only_word("$HOME"))) << "even a value without blanks";
    EXPECT_EQ(values.fields_of(only_word("\"$a\""))->front().text, "x y") << "quoted, it splits nowhere";
    values.assign("IFS", " ");
    values.assign("a", " x");
    EXPECT_FALSE(values.fields_of(only_word("\"\"$a"))) << "whether a quoted part starts a field is not known";
}

// A nameref is the variable it names, for reading and writing; one whose name
// is not known makes its own value unknown, and a value written through it
// any variable's.
TEST(ShellValues, ANamerefIsTheVariableItNames) {
    ShellValues values({"HOME=/home/me", "D=/d"}, "/home/me");
    const auto r = only_word("\"$r\"");
    values.refer("r", "HOME");
    EXPECT_EQ(values.literal_value_of(r), "/home/me");
    values.assign("r", "/");
    EXPECT_EQ(values.home(), "/") << "written through, HOME moves ~";
    values.refer("r", "");
    values.assign("r", "D");
    EXPECT_EQ(values.literal_value_of(r), "/d") << "one with no name yet takes the first value given";
    values.stop_referring("r");
    EXPECT_EQ(values.literal_value_of(r), "") << "a variable of its own again, not set";
    values.refer("r", std::nullopt);
    EXPECT_EQ(values.literal_value_of(r), std::nullopt);
    values.assign("r", "/");
    EXPECT_EQ(values.literal_value_of(only_word("$D")), std::nullopt) << "any variable may have been written";
    EXPECT_EQ(values.home(), std::nullopt);
}

// `cd -` goes to an OLDPWD the line set, and `cd NAME` to the first folder of
// CDPATH that holds NAME, else NAME from where the line is.
TEST(ShellValues, CdFollowsTheOldpwdAndCdpathTheLineSets) {
    test_support::TempDir dir;
    const std::string root = std::filesystem::canonical(dir.path()).string();
    std::filesystem::create_directories(root + "/a/x");
    std::filesystem::create_directories(root + "/b/x");
    ShellValues values({}, std::nullopt);
    values.start_in(root);
    values.assign("OLDPWD", "a");
    values.enter_previous_folder();
    EXPECT_EQ(values.folders(), std::vector<std::string>{root + "/a"});
    values.assign("CDPATH", root + "/missing:" + root + "/b:" + root + "/a");
    values.enter_folder("x");
    EXPECT_EQ(values.folders(), (std::vector<std::string>{root + "/missing/x", root + "/b/x", root + "/a"}))
        << "a folder of CDPATH that does not hold it now may still be made; one that does ends the search";
    values.enter_folder(root);
    values.assign("CDPATH", std::nullopt);
    values.enter_folder("a");
    EXPECT_EQ(values.folder(), std::nullopt) << "CDPATH not known";
    values.enter_folder(root);
    values.enter_folder("./a");
    EXPECT_EQ(values.folder(), root + "/a") << "./ searches no CDPATH";
}

// A cd into a folder that does not exist fails and leaves the shell where it
// was, unless the line made the folder first: both places stay possible.
TEST(ShellValues, ACdThatMayFailKeepsBothFolders) {
    test_support::TempDir dir;
    const std::string root = std::filesystem::canonical(dir.path()).string();
    ShellValues values({}, std::nullopt);
    values.start_in(root);
    values.enter_folder("missing");
    EXPECT_EQ(values.folders(), (std::vector<std::string>{root, root + "/missing"}));
    EXPECT_EQ(values.folder(), std::nullopt) << "$PWD is one of two";
    values.enter_folder("/");
    EXPECT_EQ(values.folders(), std::vector<std::string>{"/"}) << "a folder that exists leaves no doubt";
    values.enter_folder("/missing");
    EXPECT_EQ(values.folders(), (std::vector<std::string>{"/missing", "/"}));
    values.enter_folder("..");
    EXPECT_EQ(values.folders(), std::vector<std::string>{"/"});
}

// "a=xxxxxxxx; a=$a$a; a=$a$a; ..." doubles the value at every step: bounded,
// the reading stops knowing it long before it outgrows the line.
TEST(ShellValues, AValueBeyondTheBoundIsUnknown) {
    const std::string line = "a=xxxxxxxx; " + [] {
        std::string steps;
        for (int i = 0; i < 20; ++i) steps += "a=$a$a; ";
        return steps;
    }() + "echo $a";
    ShellValues values({"HOME=/home/me"}, "/home/me");
    ReadingBudget budget(line.size());
    values.bound_by(budget);
    const auto doubled = only_word("$a$a");
    std::optional<std::string> a = "xxxxxxxx";
    for (int step = 0; step < 20; ++step) {
        values.assign("a", a);
        const auto value = values.value_of(doubled);
        a = value ? std::optional(value->text) : std::nullopt;
        ASSERT_LE(a.value_or("").size(), budget.limit());
    }
    EXPECT_EQ(a, std::nullopt);
    EXPECT_EQ(values.value_of(only_word("~/x"))->text, "/home/me/x") << "a short value stays known";

    ShellValues unbounded({}, std::nullopt);
    unbounded.assign("a", std::string(4096, 'x'));
    EXPECT_EQ(unbounded.value_of(doubled)->text.size(), 8192U) << "the gate's own values are not bounded";
}

// A value's cases are paid from the line's budget, not held to a fixed few:
// many cases the budget pays for are each kept, through assignments too, and
// a line whose cases outgrow its budget is cut short, saying why.
TEST(ShellValues, EveryCaseIsKeptThatTheBudgetPaysFor) {
    const auto at_end = [](const std::string& line, ReadingBudget& budget) {
        ShellValues values({"HOME=/home/me"}, "/home/me");
        values.bound_by(budget);
        return values_at_end(line, values);
    };
    std::string line = "D=/v0";
    VariableCases expected{.values = {"/v0"}};
    for (int i = 1; i <= 40; ++i) {
        line += "; [ -n \"$(f)\" ] && D=/v" + std::to_string(i);
        expected.values.push_back("/v" + std::to_string(i));
    }
    line += "; E=$D; export E";
    ReadingBudget budget(line.size());
    const auto values = at_end(line, budget);
    EXPECT_FALSE(budget.cut_short_reason()) << *budget.cut_short_reason();
    EXPECT_TRUE(same_cases(values.cases_of("D"), expected)) << "D";
    EXPECT_TRUE(same_cases(values.cases_of("E"), expected)) << "E";

    // Each step doubles the cases of D: twenty steps outgrow a short line's budget.
    std::string doubling = "F=x; [ -n \"$(f)\" ] && F=y; D=a";
    for (int i = 0; i < 20; ++i) doubling += "; D=$D$F";
    ReadingBudget small(doubling.size());
    const auto doubled = at_end(doubling, small);
    ASSERT_TRUE(small.cut_short_reason());
    EXPECT_NE(small.cut_short_reason()->find("costs more"), std::string::npos) << *small.cut_short_reason();
    EXPECT_TRUE(doubled.cases_of("D").unknown);
}

// What bash evaluates only on some runs assigns only on those: the part of a
// "[[ ]]" after its "&&" or "||" (its start, inside a group or a branch too,
// is always evaluated), and an arithmetic assignment after a value that may
// fail to evaluate (text not known, or a value that is no expression).
TEST(ShellValues, WhatBashMayNotEvaluateMayLeaveAVariableUnset) {
    struct Case {
        std::string line;
        bool may_be_unset;
    };
    const Case cases[] = {
        {"[[ G=3 -eq 3 ]]", false},
        {"{ [[ G=3 -eq 3 ]]; }", false},
        {"if [ -n \"$(f)\" ]; then G=w; else [[ G=3 -eq 3 ]]; fi", false},
        {"[[ G=3 -eq 3 && -n x ]]", false},
        {"[[ -n x && G=3 -eq 3 ]]", true},
        {"[[ -n x || G=3 -eq 3 ]]", true},
        {"read -r E <<< 'w1 w2'; (( G = E + 1 ))", true},
        {"F=/w; [ -n \"$(f)\" ] && F=1; (( G = F + 1 ))", true},
        {"F=2; [ -n \"$(f)\" ] && F=1; (( G = F + 1 ))", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ReadingBudget budget(c.line.size());
        ShellValues values({"HOME=/home/me"}, "/home/me");
        values.bound_by(budget);
        const auto g = values_at_end(c.line, values).cases_of("G");
        EXPECT_EQ(g.unset, c.may_be_unset);
        EXPECT_TRUE(g.unknown || !g.values.empty());
    }
}

// Arithmetic reads a variable that may be in several cases in each of them in
// turn: what it makes is known for each case, as bash makes it in each run,
// and a text that names a variable twice reads the same case both times.
TEST(ShellValues, ArithmeticReadsEachCaseOfAVariableInTurn) {
    struct Case {
        std::string line;
        std::string name;
        VariableCases expected;
    };
    const Case cases[] = {
        {"F=2; [ -n \"$(f)\" ] && F=1; (( G = F + 1 ))", "G", {.values = {"3", "2"}}},
        {"F=2; [ -n \"$(f)\" ] && F=1; (( G = F - F ))", "G", {.values = {"0"}}},
        {"F=2; [ -n \"$(f)\" ] && F=1; (( F++ ))", "F", {.values = {"3", "2"}}},
        {"F=2; [ -n \"$(f)\" ] && F=1; let 'G = F * 10'", "G", {.values = {"20", "10"}}},
        {"F=2; [ -n \"$(f)\" ] && F=1; [[ G=F -eq 1 ]]", "G", {.values = {"2", "1"}}},
        {"[ -n \"$(f)\" ] && F=4; (( G = F + 1 ))", "G", {.values = {"1", "5"}}},
        {"declare -n r=F; F=2; [ -n \"$(f)\" ] && F=1; (( G = r + 1 ))", "G", {.values = {"3", "2"}}},
        {"F=E; E=3; [ -n \"$(f)\" ] && E=5; (( G = F ))", "G", {.values = {"3", "5"}}},
        // A value that is no expression fails in its own case only, and G keeps what it held there.
        {"E=; F=/w; [ -n \"$(f)\" ] && F=; (( E = F + 1 ))", "E", {.values = {"", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ReadingBudget budget(c.line.size());
        ShellValues values({"HOME=/home/me"}, "/home/me");
        values.bound_by(budget);
        const auto held = values_at_end(c.line, values).cases_of(c.name);
        EXPECT_TRUE(same_cases(held, c.expected)) << testing::PrintToString(held.values) << " unknown "
                                                  << held.unknown << " unset " << held.unset;
    }
}

// `declare +n` on a name that is a nameref in one way the line went and none
// in another: it holds the name it referred to, or stays what it was (unset).
TEST(ShellValues, DeclarePlusNOnAMaybeNamerefKeepsWhatItHeldBeside) {
    const std::string line = "[ -n \"$(f)\" ] && declare -n r=D; D=w; declare +n r";
    ReadingBudget budget(line.size());
    ShellValues values({"HOME=/home/me"}, "/home/me");
    values.bound_by(budget);
    const auto r = values_at_end(line, values).cases_of("r");
    EXPECT_TRUE(r.unset);
    EXPECT_TRUE(r.unknown || std::ranges::find(r.values, "D") != r.values.end());
}

}  // namespace
}  // namespace engine::terminal::permissions
