// Every option of the argument forms is read as its program reads it: with its
// value in the next word or attached to it ("-TTprog", "--to-command=prog"),
// as a letter in a cluster of short flags ("-iS prog", "-vSprog") for programs
// that take clusters, and after an operand. Each program also has a harmless
// use that no form claims.
#include "engine/terminal/permissions/argument_forms.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace engine::terminal::permissions {
namespace {

struct Reading {
    std::string_view program;
    std::string_view flag;     // a short flag without a value, for clusters; "" when it takes none
    std::string_view operand;  // an operand the option may follow
    std::vector<std::string> harmless;
};

const Reading kReadings[] = {
    {"find", "", ".", {".", "-name", "x"}},
    {"xargs", "", "", {}},
    {"env", "-i", "X=1", {"-i"}},
    {"awk", "-b", "{ print }", {"{ print $1 }", "a.txt"}},
    {"sed", "-n", "a.txt", {"-n", "1p", "a.txt"}},
    {"git", "", "status", {"log", "--oneline", "-n", "3"}},
    {"rg", "", "pattern", {"-n", "pattern"}},
    {"fd", "-H", "pattern", {"-H", "pattern"}},
    {"tar", "-v", "a.txt", {"-tvf", "a.tar"}},
    {"less", "-N", "a.txt", {"-N", "a.txt"}},
    {"sort", "", "a.txt", {"-r", "a.txt"}},
    {"zip", "", "a.zip", {"-r", "a.zip", "dir"}},
    {"printf", "", "%s", {"%s\\n", "x"}},
    {"rsync", "-a", "src/", {"-a", "src/", "dst/"}},
    {"install", "", "a", {"-m", "644", "a", "b"}},
    {"split", "", "a.txt", {"-l", "10", "a.txt"}},
    {"sqlite3", "", "db.sqlite", {"-readonly", "db.sqlite", "select 1"}},
};

std::vector<ShellWord> words(const std::vector<std::string>& texts) {
    std::vector<ShellWord> result;
    for (const auto& text : texts) result.push_back(ShellWord{.value = text});
    return result;
}

std::string shown(const std::vector<std::string>& texts) {
    std::string line;
    for (const auto& text : texts) line += (line.empty() ? "" : " ") + text;
    return line;
}

// The spellings of one option with the value "VALUE".
std::vector<std::vector<std::string>> spellings(const ArgumentForm& form, const Reading& reading) {
    const std::string option(form.text);
    const bool long_option = option.starts_with("--");
    std::vector<std::vector<std::string>> all = {{option, "VALUE"}};
    // find reads its primaries only as whole words: "-execVALUE" is an unknown
    // primary, and find then runs nothing.
    if (form.program != "find") all.push_back({long_option ? option + "=VALUE" : option + "VALUE"});
    // git's subcommands read clusters; git's own options do not.
    const std::string flag(form.match == ArgumentMatch::SubcommandOption ? "-q" : reading.flag);
    if (!flag.empty() && option.size() == 2 && !long_option) {
        all.push_back({flag + option[1], "VALUE"});
        all.push_back({flag + option[1] + "VALUE"});
    }
    if (!reading.operand.empty()) all.push_back({std::string(reading.operand), option, "VALUE"});
    return all;
}

TEST(ArgumentForms, EveryOptionAsksInEverySpellingItsProgramReads) {
    for (const auto& form : argument_forms()) {
        const auto reading = std::ranges::find(kReadings, form.program, &Reading::program);
        ASSERT_NE(reading, std::end(kReadings)) << form.program << " has no readings here";
        if (form.match != ArgumentMatch::Option && form.match != ArgumentMatch::SubcommandOption) continue;
        std::vector<std::string> before;
        if (form.match == ArgumentMatch::SubcommandOption) before.emplace_back(form.scope);
        for (auto spelled : spellings(form, *reading)) {
            spelled.insert(spelled.begin(), before.begin(), before.end());
            SCOPED_TRACE(std::string(form.program) + " " + shown(spelled));
            EXPECT_TRUE(asking_argument(form.program, words(spelled)));
        }
    }
}

TEST(ArgumentForms, EachProgramHasAHarmlessUse) {
    for (const auto& reading : kReadings) {
        if (reading.harmless.empty()) continue;
        SCOPED_TRACE(std::string(reading.program) + " " + shown(reading.harmless));
        EXPECT_EQ(asking_argument(reading.program, words(reading.harmless)).value_or("none"), "none");
    }
}

// Clusters are read letter by letter: a letter that takes a value takes the rest.
TEST(ArgumentForms, ClustersAreReadAsTheProgramReadsThem) {
    struct Row {
        std::string program;
        std::vector<std::string> args;
        bool asks;
    };
    const Row rows[] = {
        {"env", {"-iS'touch x'"}, true},
        {"env", {"-vS", "touch x"}, true},
        {"env", {"-0iv"}, false},
        // -u takes the rest of the word as the name to unset.
        {"env", {"-uS"}, false},
        {"zip", {"-T", "a.zip", "-TT'touch x'"}, true},
        {"zip", {"-T", "a.zip"}, false},
        {"sed", {"-nf", "script.sed", "a.txt"}, true},
        {"sed", {"-es/f/g/", "a.txt"}, false},
        {"rsync", {"-avze", "sh -c x", "src/", "dst/"}, true},
        {"git", {"grep", "-iOtouch", "x"}, true},
        {"git", {"clone", "-qu", "x", "repo"}, true},
        {"git", {"grep", "-in", "x"}, false},
        {"tar", {"cIf", "prog", "out.tar", "a.txt"}, true},
        {"tar", {"-czf", "out.tgz", "a.txt"}, false},
        {"sqlite3", {"db.sqlite", ".shell touch x"}, true},
        {"sqlite3", {"db.sqlite", "  .output ../out"}, true},
        {"sqlite3", {"-cmd", ".shell x", "db.sqlite", "select 1"}, true},
        {"sqlite3", {"--init", "commands.sql", "db.sqlite", "select 1"}, true},
        {"sqlite3", {"-Ax", "a.sqlar"}, true},
        {"sqlite3", {"db.sqlite", "SELECT WriteFile('../out', 'x')"}, true},
        {"sqlite3", {"db.sqlite", "attach '../other.db' as o"}, true},
        {"sqlite3", {"db.sqlite"}, true},
        {"sqlite3", {"-separator", ".", "db.sqlite", "select 1"}, false},
        // SQL's words stand alone.
        {"sqlite3", {"db.sqlite", "select * from credits"}, false},
        {"sqlite3", {"db.sqlite", "select edit(x) from t"}, true},
        // A bracket expression may hold the delimiter; the regular expression goes on after it.
        {"sed", {"-n", "1s/[/]/x/w ../F", "a.txt"}, true},
        {"sed", {"-n", "1s|[|]*.*|touch ../F|e", "a.txt"}, true},
        {"sed", {"-n", "/[/]/w ../F", "a.txt"}, true},
        {"sed", {"s/[]/]/x/;s/[[:alpha:]/]/y/w ../F", "a.txt"}, true},
        {"sed", {"s/[\\]/x/w ../F", "a.txt"}, true},
        {"sed", {"s/[/]/x/g", "a.txt"}, false},
        {"sed", {"s/[[:digit:]/]/x/2", "a.txt"}, false},
        {"sed", {"s/[/]/x", "a.txt"}, true},
        // awk's ">" writes only after print or printf, outside parentheses; "|" other than "||" runs a
        // command.
        {"awk", {"NR>1{s+=$2} END{print s}", "data.csv"}, false},
        {"awk", {"{ if ($1 > 2 || $2 >= 3) print ($1 > $2) }", "data.csv"}, false},
        {"awk", {"$0 ~ /a|b>c/ { print \"x>y|z\" }", "data.csv"}, false},
        {"awk", {"-F,", "-v", "n=1", "NR>n { print $1 }"}, false},
        {"awk", {"{ print > \"../out\" }"}, true},
        {"awk", {"{ print $1, $2 >> $3 }"}, true},
        {"awk", {"NR>1 { printf(\"%s\", $1) > \"../out\" }"}, true},
        {"awk", {"{ print | \"sh\" }"}, true},
        {"awk", {"BEGIN { \"date\" | getline d }"}, true},
        {"awk", {"-e", "{ print > \"../out\" }"}, true},
        {"awk", {"--source={ print > \"../out\" }"}, true},
        {"awk", {"--posix", "{ print > \"../out\" }", "a.txt"}, true},
        {"awk", {"{ print \"open"}, true},
        // An exact option name is no abbreviation of a longer one.
        {"tar", {"-cf", "t.tar", "--checkpoint=10", "file"}, false},
        {"tar", {"-cf", "t.tar", "--checkpoint-a=exec=sh", "file"}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.program + " " + shown(row.args));
        EXPECT_EQ(asking_argument(row.program, words(row.args)).has_value(), row.asks);
    }
}

// The default entries that run whatever they are given ask everywhere; the
// shells, interpreters, debuggers and editors a user may allow ask only where
// nothing confines them.
TEST(ArgumentForms, ProgramsThatRunOtherProgramsAsk) {
    for (const char* program : {"bash", "sh", "python3", "python3.11", "node", "make", "npm", "claude"}) {
        EXPECT_TRUE(always_asks(program)) << program;
        EXPECT_FALSE(asks_unconfined(program)) << program;
    }
    for (const char* program : {"dash", "ksh", "ksh93", "perl", "perl5.36", "tclsh8.6", "gdb", "strace", "vi",
                                "vim", "vim.basic", "ex", "ed", "script"}) {
        EXPECT_TRUE(asks_unconfined(program)) << program;
        EXPECT_FALSE(always_asks(program)) << program;
    }
    for (const char* program : {"ls", "expr", "edit", "view-source", "perlx"}) {
        EXPECT_FALSE(always_asks(program)) << program;
        EXPECT_FALSE(asks_unconfined(program)) << program;
    }
}

}  // namespace
}  // namespace engine::terminal::permissions
