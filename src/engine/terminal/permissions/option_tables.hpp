#pragma once
// Every option of the programs the gate reads without the kernel's boundary,
// with how each program's parser reads them, kept as data beside the policy.
// There a command runs without a question only when each of its option words
// is one these tables hold, read as the program reads it.

#include <optional>
#include <string_view>

namespace engine::terminal::permissions {

enum class OptionSyntax {
    // The table does not say how the program reads a cluster of letters: each
    // short option must be a word of its own ("-l -a"), and a cluster asks.
    Unstated,
    // getopt_long: short letters cluster ("-la"), a letter that takes a value
    // takes the rest of the word or the next word, long options take "=value"
    // or the next word.
    Getopt,
    // tree: every letter of a cluster is an option, and each one that takes a
    // value takes the next word not yet taken ("-Lo 1 f" is "-L 1 -o f");
    // long options take "=value" or the next word.
    NextWords,
    // Each option is a whole word ("-name x", "-print"); find's primaries.
    Words,
    // unzip: clusters where a "-" inside the word negates what follows ("-o-l").
    Unzip,
    // zip: options of one or two letters ("-ws", "-li") read longest first in a
    // cluster; -i and -x take the words after them up to the next option.
    Zip,
    // Words that begin with "-" are operands, not options (test's operators).
    Operands,
};

// Option lists are blank-separated: "-a --all".
struct OptionTable {
    std::string_view program;
    std::string_view flags;          // take no value
    std::string_view valued = {};    // take a value, attached or the next word
    std::string_view attached = {};  // take a value only attached ("--color=auto", "-i.bak")
    OptionSyntax syntax = OptionSyntax::Unstated;
    // Long options may be shortened to any prefix that names one option.
    bool abbreviates = true;
    // "-5": a number as an option ("head -5", "diff -3").
    bool numbers = false;
    // Options are read only before the first operand.
    bool options_first = false;
    // A first word without "-" is a cluster whose values are the next words ("tar xzf a.tar").
    bool old_style_first_word = false;
    // A word that begins with "+" gives the program commands ("less +!cmd").
    bool plus_commands = false;
};

// The table of the program (by its last path component), or none.
const OptionTable* option_table(std::string_view program);

enum class OptionArity {
    None,      // in `flags`
    Value,     // in `valued`
    Attached,  // in `attached`
};

// The arity of the option the table holds by this exact name, or none.
std::optional<OptionArity> option_arity(const OptionTable& table, std::string_view option);

// The long option the word names: itself, else the one option it is a prefix
// of where the program takes abbreviations; none when none or several.
std::optional<std::string_view> named_long_option(const OptionTable& table, std::string_view name);

}  // namespace engine::terminal::permissions
