// Without the kernel's boundary an option word runs only when the program's
// table holds it, read with the program's own arity, clustering, negation and
// abbreviation rules; anything else asks, and says which word.
#include "engine/terminal/permissions/option_reading.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "engine/terminal/permissions/option_tables.hpp"

namespace engine::terminal::permissions {
namespace {

std::vector<ShellWord> option_words(const std::vector<std::string>& texts) {
    std::vector<ShellWord> result;
    for (const auto& text : texts) result.push_back(ShellWord{.value = text});
    return result;
}

struct OptionRow {
    std::string program;
    std::vector<std::string> args;
    std::string asks;  // a word of the reason; empty when it runs
};

TEST(OptionReading, WordsAreReadAsTheProgramReadsThem) {
    const OptionRow rows[] = {
        // unzip reads a "-" inside a word as negating what follows: "-o-l" extracts.
        {"unzip", {"-o-l", "x.zip", "-d", "/tmp/out"}, "-o-l"},
        {"unzip", {"-o-t", "x.zip"}, "-o-t"},
        {"unzip", {"-qo-v", "x.zip"}, "-qo-v"},
        {"unzip", {"-d", "/tmp/out", "-o-p", "x.zip"}, "-o-p"},
        {"unzip", {"-Z", "x.zip"}, "-Z"},
        {"unzip", {"-l", "x.zip"}, ""},
        {"unzip", {"-qql", "x.zip"}, ""},
        // zip's options of two letters are read before those of one.
        {"zip", {"-ws", "/tmp/x.zip", "-ws", "/etc/hostname"}, ""},
        {"zip", {"-li", "z.zip", "a"}, ""},
        {"zip", {"-r", "z.zip", "dir"}, ""},
        {"zip", {"-rq", "z.zip", "dir"}, ""},
        {"zip", {"-l-", "z.zip", "a"}, "-l-"},
        {"zip", {"-qQ", "z.zip", "a"}, "-qQ"},
        {"zip", {"--recurse-p", "z.zip", "a"}, "--recurse-p"},
        // getopt clusters, values attached or in the next word, and abbreviations.
        {"ls", {"-la", "--color=auto", "src"}, ""},
        {"ls", {"-lw", "80"}, ""},
        {"ls", {"-lW"}, "-lW"},
        {"ls", {"--all=x"}, "--all=x"},
        {"ls", {"--almost"}, ""},
        {"ls", {"--hyper"}, ""},
        {"ls", {"--h"}, "--h"},
        {"ls", {"--", "-weird-name"}, ""},
        {"sort", {"-t,", "-k2", "-n", "a.csv"}, ""},
        {"sort", {"--compress-program=sh"}, "--compress-program"},
        {"head", {"-5", "a.txt"}, ""},
        {"cat", {"-5", "a.txt"}, "-5"},
        {"grep", {"-rn", "-e", "-x", "src"}, ""},
        {"grep", {"-2", "x", "a.txt"}, ""},
        {"sed", {"-i.bak", "s/a/b/", "f"}, ""},
        {"sed", {"-ne", "p", "f"}, ""},
        {"sed", {"--sandbox", "p", "f"}, ""},
        {"sed", {"-x", "p", "f"}, "-x"},
        {"tar", {"xzf", "a.tgz", "-C", "out"}, ""},
        {"tar", {"xzQf", "a.tgz"}, "xzQf"},
        {"tar", {"-cf", "t.tar", "--checkpoint=10", "file"}, ""},
        {"tar", {"--to-stdout", "-xf", "a.tar"}, ""},
        {"tar", {"--to", "-xf", "a.tar"}, "--to"},
        // awk reads options only before its program.
        {"awk", {"-F,", "{print $1}", "-x"}, ""},
        {"awk", {"-Z", "{print}"}, "-Z"},
        // find's primaries are whole words.
        {"find", {".", "-name", "*.c", "-newermt", "2024-01-01", "-print"}, ""},
        {"find", {".", "-fls", "x"}, "-fls"},
        {"find", {".", "-namex", "y"}, "-namex"},
        // dir is ls.
        {"dir", {"-la", "--color=auto", "src"}, ""},
        {"dir", {"-lW"}, "-lW"},
        // tree takes the values of a cluster's letters from the next words, and
        // reads the letters after one as options ("-Lo 1 f" writes f).
        {"tree", {"-La", "1", "."}, ""},
        {"tree", {"-aLP", "2", "*.c", "."}, ""},
        {"tree", {"-L", "1", "-P", "*.c"}, ""},
        {"tree", {"-Lo", "1", "out.txt"}, "-Lo"},
        {"tree", {"-aLo", "1", "out.txt"}, "-aLo"},
        {"tree", {"-HR", "x", "-L", "1", ".."}, "-HR"},
        {"tree", {"-L1", "."}, "-L1"},
        {"tree", {"--sortx", "name"}, "--sortx"},
        // A table that does not say how its program reads a cluster lets none run.
        {"top", {"-b", "-n", "1"}, ""},
        {"top", {"-bn1"}, "-bn1"},
        {"top", {"-bn", "1"}, "-bn"},
        // git's own options before its subcommand: whole words.
        {"git", {"--version"}, ""},
        {"git", {"-C", "sub", "--no-pager", "log", "--oneline"}, ""},
        {"git", {"--frobnicate", "log"}, "--frobnicate"},
        {"git", {"-pC", "sub", "log"}, "-pC"},
        {"nslookup", {"-type=mx", "example.org"}, ""},
        // A word of test or echo that begins with "-" is no option.
        {"test", {"-f", "x"}, ""},
        {"echo", {"-ne", "x"}, ""},
        // A program without a table has no option the gate knows.
        {"base64", {"a.txt"}, ""},
        {"base64", {"-d", "a.txt"}, "-d"},
        {"curl", {"-s", "http://127.0.0.1/"}, "-s"},
    };
    for (const auto& row : rows) {
        std::string line = row.program;
        for (const auto& arg : row.args) line += " " + arg;
        SCOPED_TRACE(line);
        const auto reason = unread_option(row.program, option_words(row.args));
        if (row.asks.empty()) {
            EXPECT_FALSE(reason) << *reason;
        } else {
            ASSERT_TRUE(reason);
            EXPECT_NE(reason->find(row.asks), std::string::npos) << *reason;
        }
    }
}

// For each table program: generated option words that no option of its table
// names, as a whole word or (where it abbreviates) as a prefix of one, ask.
TEST(OptionReading, AWordTheTablesDoNotHoldAsks) {
    const char* programs[] = {
        "ls",    "cat",  "head", "tail",  "wc",   "sort",  "uniq",     "cut",    "tr",     "diff",
        "cmp",   "grep", "cp",   "mv",    "rm",   "touch", "mkdir",    "rmdir",  "stat",   "date",
        "uname", "df",   "du",   "env",   "id",   "free",  "file",     "gzip",   "gunzip", "tar",
        "sed",   "awk",  "find", "unzip", "zip",  "less",  "more",     "ps",     "top",    "locate",
        "which", "ping", "dig",  "host",  "tree", "git",   "hostname", "uptime", "cal"};
    std::mt19937 random(77);
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
    auto holds = [](const OptionTable& table, std::string_view word) {
        for (auto list : {table.flags, table.valued, table.attached}) {
            std::size_t from = 0;
            while (from < list.size()) {
                const auto blank = std::min(list.find(' ', from), list.size());
                const auto option = list.substr(from, blank - from);
                if (option == word ||
                    (table.abbreviates && word.starts_with("--") && option.starts_with(word)))
                    return true;
                from = blank + 1;
            }
        }
        return false;
    };
    for (const char* program : programs) {
        const auto* table = option_table(program);
        ASSERT_TRUE(table) << program;
        int tried = 0;
        for (int n = 0; n < 400 && tried < 60; ++n) {
            const bool long_word = random() % 2 == 0 || table->syntax == OptionSyntax::Words;
            std::string word = long_word && table->syntax != OptionSyntax::Words ? "--" : "-";
            const auto length = long_word ? 1 + random() % 6 : 1;
            for (std::size_t i = 0; i < length; ++i) word += letters[random() % (letters.size() - 1)];
            if (!long_word && table->numbers && std::isdigit(static_cast<unsigned char>(word[1]))) continue;
            if (holds(*table, word)) continue;
            ++tried;
            SCOPED_TRACE(std::string(program) + " " + word);
            EXPECT_TRUE(unread_option(program, option_words({word, "operand"})));
        }
    }
}

}  // namespace
}  // namespace engine::terminal::permissions
