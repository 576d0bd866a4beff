/*
 * Walks a command's arguments as its program's parser would, using that program's option table,
 * and gathers the operands on the way. OptionReader keeps one cursor over the words, and its
 * helpers share it: an option that takes its value from the next word moves the cursor past that
 * word, so the word counts as neither option nor operand. The public functions build a reader for
 * each call, and copy its operand views into strings before the reader and the borrowed arguments
 * go.
 */
#include "engine/terminal/permissions/option_reading.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "engine/terminal/permissions/option_tables.hpp"

namespace engine::terminal::permissions {
namespace {

using Arity = OptionArity;

// Lets "-20" style counts pass for tables with numbers set; an empty text is not digits.
bool only_digits(std::string_view text) {
    return !text.empty() &&
           std::ranges::all_of(text, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

class OptionReader {
public:
    OptionReader(std::string_view program, const OptionTable& table, const std::vector<ShellWord>& args)
        : program_(program), table_(table), args_(args) {}

    // The first refusal ends the walk. A value option as the last word only moves the cursor past
    // the end, with no refusal.
    std::optional<std::string> read() {
        bool operands_only = false;
        for (i_ = 0; i_ < args_.size(); ++i_) {
            const std::string_view word = args_[i_].value;
            if (operands_only) {
                operands_.push_back(word);
                continue;
            }
            // tar's first word without "-": every letter is an option, and the letters that take
            // values take the following words.
            if (i_ == 0 && table_.old_style_first_word && !word.empty() && !word.starts_with('-')) {
                if (auto reason = letters_taking_next_words(word, word)) return reason;
                continue;
            }
            if (table_.plus_commands && word.starts_with('+'))
                return unknown(word, "commands to the program, which the gate does not read");
            if (word == "--" && table_.syntax != OptionSyntax::Operands) {
                operands_only = true;
                continue;
            }
            // A lone "-" is an operand. With options_first, the first operand turns every later
            // word into an operand.
            if (word.size() < 2 || !word.starts_with('-') || table_.syntax == OptionSyntax::Operands) {
                operands_.push_back(word);
                operands_only = table_.options_first;
                continue;
            }
            if (auto reason = option_word(word)) return reason;
        }
        return std::nullopt;
    }

    // The words read() took as operands.
    const std::vector<std::string_view>& operands() const { return operands_; }

private:
    std::string unknown(std::string_view word,
                        std::string_view why = "an option the gate does not know") const {
        return fmt::format("{} {}: {}, and nothing confines it", program_, word, why);
    }

    void take_value() { ++i_; }

    std::optional<std::string> option_word(std::string_view word) {
        // Whole words are checked first, and digit counts before clusters, so head's "-20" is not
        // read as the letters 2 and 0.
        if (word.starts_with("--") || table_.syntax == OptionSyntax::Words) return whole_word(word);
        if (table_.numbers && only_digits(word.substr(1))) return std::nullopt;
        if (table_.syntax == OptionSyntax::Zip) return zip_cluster(word);
        if (table_.syntax == OptionSyntax::Unzip && word.find('-', 1) != std::string_view::npos)
            return unknown(
                word, "a \"-\" inside the word negates the options after it, which the gate does not read");
        if (table_.syntax == OptionSyntax::NextWords) return letters_taking_next_words(word, word.substr(1));
        // Under Unstated a single letter such as "-b" still reads; only clusters of two or more
        // letters are refused.
        if (table_.syntax == OptionSyntax::Unstated && word.size() > 2)
            return unknown(word, "a cluster of options, and the gate does not know how the program reads one");
        return cluster(word);
    }

    // "--name", "--name=value"; with Words syntax "-name" and "-name=value" too.
    std::optional<std::string> whole_word(std::string_view word) {
        const auto eq = word.find('=');
        const auto name = word.substr(0, eq);
        // Single-dash whole words are matched exactly, never as abbreviations. Example for git:
        // "--git-dir=x" holds its value, and "-C dir" takes the next word. An Attached option
        // never takes the next word.
        const auto option = word.starts_with("--") ? named_long_option(table_, name) : std::optional(name);
        const auto arity = option ? option_arity(table_, *option) : std::nullopt;
        if (!arity) return unknown(word);
        if (*arity == Arity::None && eq != std::string_view::npos)
            return unknown(word, "a value given to an option that takes none");
        if (*arity == Arity::Value && eq == std::string_view::npos) take_value();
        return std::nullopt;
    }

    // getopt's letters: one that takes a value ends the cluster.
    std::optional<std::string> cluster(std::string_view word) {
        // The first letter with a value ends the cluster. It takes the rest of the word, or the
        // next word when it is the last letter. Example for head: "-n5" takes 5, and "-qn" takes
        // the next word. An Attached letter takes only the rest of the word.
        for (std::size_t j = 1; j < word.size(); ++j) {
            const auto arity = option_arity(table_, std::string{'-', word[j]});
            if (!arity) return unknown(word);
            if (*arity == Arity::None) continue;
            if (*arity == Arity::Value && j + 1 == word.size()) take_value();
            return std::nullopt;
        }
        return std::nullopt;
    }

    // zip reads an option of two letters before one of one letter; a value is
    // the rest of the word (after an optional "=") or the next word.
    std::optional<std::string> zip_cluster(std::string_view word) {
        // Example: "-tt2020" matches "-tt" and leaves 2020 as its value. "-x" at the end of a word
        // takes the next word, as does any option with a value that ends its word.
        std::size_t j = 1;
        while (j < word.size()) {
            std::optional<Arity> arity;
            if (j + 1 < word.size()) arity = option_arity(table_, "-" + std::string(word.substr(j, 2)));
            std::size_t length = arity ? 2 : 1;
            if (!arity) arity = option_arity(table_, std::string{'-', word[j]});
            if (!arity) return unknown(word);
            j += length;
            if (*arity == Arity::None) continue;
            if (j == word.size()) take_value();
            return std::nullopt;
        }
        return std::nullopt;
    }

    // Letters whose values are the words after their word, in order: tar's
    // first word without "-", and tree's clusters.
    std::optional<std::string> letters_taking_next_words(std::string_view word, std::string_view letters) {
        // Example for tar's "cvf out.tar": only f takes a value, so the cursor skips out.tar. An
        // unknown or Attached letter refuses the whole word.
        std::size_t values = 0;
        for (char letter : letters) {
            const auto arity = option_arity(table_, std::string{'-', letter});
            if (!arity || *arity == Arity::Attached) return unknown(word);
            if (*arity == Arity::Value) ++values;
        }
        i_ += values;
        return std::nullopt;
    }

    // Borrowed: the program name, table and arguments must outlive the reader, and operands_ holds
    // views into the arguments' strings.
    std::string_view program_;
    const OptionTable& table_;
    const std::vector<ShellWord>& args_;
    std::size_t i_ = 0;
    std::vector<std::string_view> operands_;
};

}  // namespace

std::optional<std::string> unread_option(std::string_view program, const std::vector<ShellWord>& arguments) {
    const auto* table = option_table(program);
    if (table) return OptionReader(program, *table, arguments).read();
    // Without a table, any word of two or more characters that starts with "-" before "--" is
    // refused; a lone "-" passes.
    for (const auto& argument : arguments) {
        if (argument.value == "--") break;
        if (argument.value.size() > 1 && argument.value.starts_with('-'))
            return fmt::format(
                "{} {}: an option of a program whose options the gate does not know, and nothing "
                "confines it",
                program, argument.value);
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> read_operands(std::string_view program,
                                                      const std::vector<ShellWord>& arguments) {
    const auto* table = option_table(program);
    if (!table) return std::nullopt;
    OptionReader reader(program, *table, arguments);
    // A refusal gives none, so no operands come from a partly read command.
    if (reader.read()) return std::nullopt;
    return std::vector<std::string>(reader.operands().begin(), reader.operands().end());
}

bool reads_options(std::string_view program) {
    const auto* table = option_table(program);
    // True without a table too, since any word may then be an option.
    return !table || table->syntax != OptionSyntax::Operands;
}

std::optional<std::string_view> long_option_named(std::string_view program, std::string_view word) {
    const auto* table = option_table(program);
    if (!table) return std::nullopt;
    return named_long_option(*table, word.substr(0, word.find('=')));
}

}  // namespace engine::terminal::permissions
