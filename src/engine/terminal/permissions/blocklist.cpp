#include "engine/terminal/permissions/blocklist.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "core/utf8.hpp"
#include "engine/terminal/permissions/command_effects.hpp"
#include "engine/terminal/permissions/command_wrappers.hpp"
#include "engine/terminal/permissions/file_mode.hpp"
#include "engine/terminal/permissions/file_patterns.hpp"
#include "engine/terminal/permissions/first_word.hpp"
#include "engine/terminal/permissions/owner_names.hpp"
#include "engine/terminal/permissions/printed_text.hpp"
#include "engine/terminal/permissions/separate_shells.hpp"
#include "engine/terminal/permissions/variable_builtins.hpp"
#include "engine/terminal/permissions/word_paths.hpp"

namespace engine::terminal::permissions {
namespace {

// Option letters and the long names the same programs accept for them.
struct OptionSynonym {
    std::string_view program;
    char letter;  // lower case: -R and -r are the same to the blocklist
    std::string_view long_name;
};

constexpr std::array<OptionSynonym, 5> kSynonyms = {{
    {"rm", 'r', "recursive"},
    {"rm", 'f', "force"},
    {"chmod", 'r', "recursive"},
    {"chown", 'r', "recursive"},
    {"chgrp", 'r', "recursive"},
}};

// Other names of the same programs: the file-system makers.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kOtherNames = {{
    {"mke2fs", "mkfs"},
    {"jfs_mkfs", "mkfs"},
    {"mkdosfs", "mkfs"},
    {"mkntfs", "mkfs"},
    {"mkexfatfs", "mkfs"},
    {"mkreiserfs", "mkfs"},
    {"mkudffs", "mkfs"},
}};

std::string canonical_program(std::string name) {
    for (auto [other, program] : kOtherNames)
        if (name == other) return std::string(program);
    return name;
}

// The text in lower case, lowered a piece at a time: each piece paid for
// first, or, where the reading must go on whatever the budget has left (the
// text rule), only the stop looked at before it; none once the budget cannot
// pay or the run is stopped. A piece ends after an ASCII character that is no
// letter, or between two ASCII letters, where lowering one piece leaves the
// next as it is (a letter's case never depends on what lies past a cased
// ASCII letter).
enum class Lowering { Paid, UnlessStopped };
std::optional<std::string> lowered(std::string_view text, ReadingBudget* budget,
                                   Lowering lowering = Lowering::Paid) {
    constexpr std::size_t kPiece = 1 << 14;
    std::string lowered;
    while (!text.empty()) {
        std::size_t end = std::min(text.size(), kPiece);
        const auto ascii_letter = [&](std::size_t at) {
            return static_cast<unsigned char>(text[at]) < 0x80 &&
                   std::isalpha(static_cast<unsigned char>(text[at]));
        };
        while (end < text.size() && !(static_cast<unsigned char>(text[end - 1]) < 0x80 &&
                                      (!ascii_letter(end - 1) || ascii_letter(end))))
            ++end;
        if (budget && (lowering == Lowering::Paid ? !budget->charge(end) : budget->stopped()))
            return std::nullopt;
        lowered += core::utf8::to_lower(text.substr(0, end));
        text.remove_prefix(end);
    }
    return lowered;
}

// Programs that run their text arguments as command lines: those are read too
// (su and its twins are read as wrappers, command_wrappers.hpp). The first
// text a shell is given runs with the words after it as "$0", "$1", ...
constexpr std::array<std::string_view, 6> kRunTextAsCommands = {"sh", "bash", "zsh", "dash", "ksh", "fish"};
constexpr std::array<std::string_view, 5> kShells = {"sh", "bash", "zsh", "dash", "ksh"};
// Texts given to shells within texts given to shells: deeper than this the
// reading does not follow (its stack stays small).
constexpr int kMaxNestedText = 256;

std::string letter_option(std::string_view program, char letter) {
    for (const auto& s : kSynonyms)
        if (s.program == program && s.letter == letter) return std::string(s.long_name);
    return std::string(1, letter);
}

// A long option may be abbreviated to any prefix the program accepts.
std::string long_option(std::string_view program, std::string_view name) {
    for (const auto& s : kSynonyms)
        if (s.program == program && !name.empty() && s.long_name.starts_with(name)) return std::string(s.long_name);
    return std::string(name);
}

std::string normalised(std::string text) { return text.starts_with('/') ? moved_lexically("/", text) : text; }

// chmod's first operand is its mode: "0777" and "a+rwx" are both "777";
// chown's is its owner: "0", "0:0" and "root:root" are all "root".
std::string operand_text(std::string_view program, bool first, std::string word) {
    if (program == "chmod" && first)
        if (auto bits = permission_bits(word)) return fmt::format("{:o}", *bits);
    if (program == "chown" && first) return owner_name(word);
    return normalised(std::move(word));
}

// The folders the command may run in, lower-cased once for all its operands.
std::vector<std::string> lowered_folders(const ShellValues& values) {
    std::vector<std::string> folders;
    for (const auto& folder : values.folders())
        if (!values.budget() || values.budget()->charge(folder.size())) folders.push_back(core::utf8::to_lower(folder));
    return folders;
}

// A relative path (lower case) as it names a path in each of the folders.
void add_in_folders(const std::vector<std::string>& folders, const std::string& path, const ShellValues& values,
                    std::vector<std::string>& operands) {
    for (const auto& folder : folders) {
        if (values.budget() && !values.budget()->charge(folder.size() + path.size())) return;
        operands.push_back(moved_lexically(folder, path));
    }
}

struct Wrapper {
    std::string name;  // lower case
    std::string word;  // as written
};

// A text a command runs as a command line; a new shell's with the positional
// parameters it is given ("$0", "$1", ...), none where it keeps the line's.
struct CommandText {
    std::string text;
    std::optional<std::vector<std::string>> positional;
    // Where it runs: a shell of its own, started where the text is given (with
    // what the line had made of its values and folders there, and no folder
    // stack); the line's own shell at once (eval), changing what the rest of
    // the line reads; or the shell it is given in as that shell ends, at the
    // latest (trap's action).
    enum class Runs { NewShell, HereNow, HereAtEnd };
    Runs runs = Runs::NewShell;
    // A word a shell may take for a file to read rather than its commands
    // ("sh FILE"): read in case it is commands, it ends no reading.
    bool maybe_other_text = false;
    std::optional<ShellValues> values = std::nullopt;
    // NAME=value words a wrapper puts in the environment of the program it runs.
    std::vector<std::string> environment = {};
    // The text is what bash runs (eval's words were known).
    bool known = true;
};

bool reads_values(const ShellWord& word) {
    return word.expands || word.tilde || !word.arithmetic.empty() || !word.maybe_arithmetic.empty() ||
           std::ranges::any_of(word.elements, reads_values);
}

// The values each part of a simple command is expanded with, in bash's order:
// its words, then its prefix assignments, then its redirections' words, each
// part seeing what those before it changed ("${NAME:=word}", arithmetic, the
// assignments of a command with no words). The values are copied only where a
// part changes them and a later one reads them, or `read_at_end`: they are
// read once every part has passed.
class ExpansionOrder {
public:
    ExpansionOrder(const SimpleCommand& command, const ShellValues& values, bool read_at_end = false)
        : command_(command), redirections_(redirection_words(command)), line_(values) {
        // Most commands change nothing as they expand, and need no flags.
        if (std::ranges::none_of(command.words, changes_when_expanded) &&
            !prefix_assignments_change_values(command) && !redirections_change_values(redirections_))
            return;
        std::vector<bool> reads;
        for (const auto& word : command.words) reads.push_back(reads_values(word));
        reads.push_back(std::ranges::any_of(command.assignments, reads_values));
        for (const auto& redirection : redirections_) reads.push_back(reads_values(*redirection.word));
        reads.push_back(read_at_end);
        read_after_.assign(reads.size(), false);
        for (std::size_t part = reads.size() - 1; part > 0; --part)
            read_after_[part - 1] = read_after_[part] || reads[part];
    }

    const ShellValues& current() const { return changed_ ? *changed_ : line_; }

    void pass_word(std::size_t at) {
        if (changes_when_expanded(command_.words[at]))
            take(at, [&](ShellValues& values) { take_expansion(command_.words[at], values); });
    }
    void pass_assignments() {
        if (prefix_assignments_change_values(command_))
            take(command_.words.size(),
                 [&](ShellValues& values) { take_prefix_assignments(command_, values); });
    }
    const std::vector<RedirectionWord>& redirections() const { return redirections_; }
    void pass_redirection(std::size_t at) {
        const auto& word = *redirections_[at].word;
        if (changes_when_expanded(word))
            take(command_.words.size() + 1 + at, [&](ShellValues& values) { take_expansion(word, values); });
    }

private:
    template <typename Change>
    void take(std::size_t part, Change change) {
        if (!read_after_[part]) return;
        if (!changed_) changed_ = line_.copy_within_bound();
        change(*changed_);
    }

    const SimpleCommand& command_;
    const std::vector<RedirectionWord> redirections_;
    const ShellValues& line_;
    std::optional<ShellValues> changed_;
    std::vector<bool> read_after_;  // by part: a later part reads the values
};

// The words bash makes of a command's words: their values split into fields,
// braces expanded, each beside how the refusal names it: its value where
// known, else as written. A word that may expand in several ways (a parameter
// form of a value the line computed) gives the fields of every way the
// reading knows, one after another.
struct ExpandedWords {
    std::vector<std::string> values;
    std::vector<std::string> written;
    bool known = true;  // every word's value is known, and one
};

ExpandedWords expanded_words(const std::vector<ShellWord>& words, ExpansionOrder& order) {
    ExpandedWords expanded;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const ShellValues& values = order.current();
        // Once the run is stopped, the rest of the words are not read.
        if (values.budget() && values.budget()->stopped()) {
            expanded.known = false;
            break;
        }
        const ShellWord& word = words[at];
        auto add = [&](std::string text, bool globs, bool known) {
            auto alternatives = globs && text.find('{') != std::string::npos
                                    ? brace_alternatives(text, values.home(), values.budget())
                                    : std::nullopt;
            if (!alternatives) alternatives = std::vector{std::move(text)};
            for (auto& alternative : *alternatives) {
                expanded.written.push_back(known || alternatives->size() > 1 ? alternative : word.value);
                expanded.values.push_back(std::move(alternative));
            }
        };
        auto cases = values.field_cases(word);
        expanded.known = expanded.known && !cases.unknown && cases.fields.size() == 1;
        if (cases.fields.empty()) add(word.value, word.globs, false);
        for (auto& fields : cases.fields)
            for (auto& field : fields) add(std::move(field.text), field.globs, true);
        order.pass_word(at);
    }
    return expanded;
}

// The positional parameters of a shell that reads its commands from standard
// input ("sh", "bash -s a b", "sh -x -"), from "$0"; none when it is given
// its text (-c) or a file to read.
std::optional<std::vector<std::string>> input_shell_parameters(const std::string& program,
                                                               const std::vector<std::string>& words,
                                                               std::size_t from) {
    if (std::ranges::find(kShells, program) == kShells.end()) return std::nullopt;
    std::vector<std::string> positional{words[from - 1]};
    for (std::size_t i = from; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "-" || word == "--") {
            if (i + 1 < words.size()) return std::nullopt;
            break;
        }
        if (word.starts_with("--")) {
            if (word == "--rcfile" || word == "--init-file") ++i;
            continue;
        }
        if (!word.starts_with('-') && !word.starts_with('+')) return std::nullopt;
        if (word.starts_with('-') && word.find('c') != std::string::npos) return std::nullopt;
        if (word.starts_with('-') && word.find('s') != std::string::npos) {
            const auto rest = words.begin() + static_cast<std::ptrdiff_t>(i) + 1;
            positional.insert(positional.end(), rest, words.end());
            break;
        }
        if (word.find_first_of("oO") != std::string::npos) ++i;
    }
    return positional;
}

// What the program runs as command lines of its words from `from` on: the
// words eval joins as bash joins them, trap's action, a shell's texts.
void add_command_texts(const std::string& program, const std::vector<std::string>& words, std::size_t from,
                       std::vector<CommandText>& command_texts) {
    if (program == "eval") {
        CommandText joined{.runs = CommandText::Runs::HereNow};
        for (std::size_t i = from; i < words.size(); ++i) {
            if (i == from && words[i] == "--") continue;
            if (!joined.text.empty()) joined.text += ' ';
            joined.text += words[i];
        }
        command_texts.push_back(std::move(joined));
        return;
    }
    if (program == "trap") {
        for (std::size_t i = from; i < words.size(); ++i)
            if (!words[i].starts_with('-'))
                return command_texts.push_back({.text = words[i], .runs = CommandText::Runs::HereAtEnd});
        return;
    }
    if (std::ranges::find(kRunTextAsCommands, program) == kRunTextAsCommands.end()) return;
    const bool shell = std::ranges::find(kShells, program) != kShells.end();
    bool first = true;
    // Only the word after a "-c" is surely a command line; any other word is
    // read too, in case it is one.
    bool given_text = false;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (words[i].starts_with('-')) {
            given_text = given_text || (!words[i].starts_with("--") && words[i].contains('c'));
            continue;
        }
        CommandText text{.text = words[i], .maybe_other_text = !(given_text && first)};
        if (shell) text.positional.emplace();
        if (shell && std::exchange(first, false))
            text.positional->assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
        command_texts.push_back(std::move(text));
    }
}

// Adds each path the written target may name; false once the run is stopped.
bool read_target(const ShellWord& target, const ShellValues& values, const std::vector<std::string>& folders,
                 std::vector<std::string>& write_targets) {
    // Each way the target may expand to one word, or as written.
    std::vector<std::string> targets;
    for (auto& fields : values.field_cases(target).fields)
        if (fields.size() == 1) targets.push_back(std::move(fields.front().text));
    if (targets.empty()) targets.push_back(target.value);
    for (const auto& written : targets) {
        auto lowered_target = lowered(written, values.budget());
        if (!lowered_target) return false;
        auto path = std::move(*lowered_target);
        if (!path.empty() && !path.starts_with('/')) add_in_folders(folders, path, values, write_targets);
        write_targets.push_back(normalised(std::move(path)));
    }
    return true;
}

// The redirections written after the body of the function the command calls, if any.
std::shared_ptr<const SimpleCommand> called_redirections(const SimpleCommand& command,
                                                         const ShellValues& values) {
    if (command.words.empty()) return nullptr;
    const auto name = values.literal_value_of(command.words.front());
    return name ? values.function_redirections(*name) : nullptr;
}

// One simple command as the blocklist sees it, every text in lower case.
struct CommandWords {
    std::vector<Wrapper> wrappers;  // the programs it runs through, outermost first
    std::string program;            // the program they run
    std::string program_word;       // as written, for the refusal text
    std::set<std::string> options;
    std::vector<std::string> operands;
    std::vector<std::string> write_targets;
    bool piped_on = false;  // its output goes to the next command
    // A shell that reads its commands from standard input, with its "$0", "$1", ...
    std::optional<std::vector<std::string>> input_shell;
    std::optional<std::string> printed;  // what it writes, an `echo` or `printf` whose words are known
    std::optional<std::string> here_string;  // the text its last here-string gives, where known
};

// Reads the targets the command's redirections write, in the order `order`
// expands them, and the text of its last here-string; false once the run is stopped.
bool read_redirections(const SimpleCommand& command, ExpansionOrder& order,
                       const std::vector<std::string>& folders, CommandWords& read) {
    for (std::size_t at = 0; at < order.redirections().size(); ++at) {
        const auto& [word, redirection] = order.redirections()[at];
        // A target is a path as an operand is, in each folder the line may be in.
        if (redirection && redirection->writes() &&
            !read_target(*word, order.current(), folders, read.write_targets))
            return false;
        if (!redirection && word == &command.here_strings->back().word)
            if (auto value = order.current().value_of(*word)) read.here_string = value->text + "\n";
        order.pass_redirection(at);
    }
    return true;
}

// Reads the command's words; adds the texts it gives a shell to run to
// `command_texts`. A relative operand counts also as the path it names in the
// line's folder, when that is known.
CommandWords read_words(const SimpleCommand& command, const ShellValues& values,
                        std::vector<CommandText>& command_texts) {
    CommandWords read;
    read.program_word = command.text;
    read.piped_on = command.separator == "|" || command.separator == "|&";
    const auto folders = lowered_folders(values);
    // A call of a function whose body has redirections written after it
    // makes them as the body runs, after the call's own, seeing its prefix assignments.
    const auto called = called_redirections(command, values);
    ExpansionOrder order(command, values, called != nullptr);
    const auto [words, written, known] = expanded_words(command.words, order);
    order.pass_assignments();
    if (!read_redirections(command, order, folders, read)) return read;
    if (called) {
        auto in_call = order.current().copy_within_bound();
        for (const auto& word : command.assignments) follow_assignment(word, in_call);
        ExpansionOrder called_order(*called, in_call);
        CommandWords made;
        if (!read_redirections(*called, called_order, folders, made)) return read;
        std::ranges::move(made.write_targets, std::back_inserter(read.write_targets));
    }
    if (words.empty()) return read;

    auto unwrapped = see_through_wrappers(words, values.budget());
    for (auto at : unwrapped.wrappers_at) read.wrappers.push_back({program_name(words[at]), written[at]});
    std::vector<std::string> environment;
    for (auto at : unwrapped.assignments_at) environment.push_back(words[at]);
    for (auto& text : unwrapped.command_texts)
        command_texts.push_back({.text = std::move(text), .environment = environment});
    const std::size_t program_at = unwrapped.program_at;
    read.program = canonical_program(program_name(words[program_at]));
    read.program_word = written[program_at];
    read.input_shell = input_shell_parameters(read.program, words, program_at + 1);
    if (known && read.piped_on && values.budget())
        read.printed = printed_text(read.program, std::span(words).subspan(program_at + 1), *values.budget());

    bool operands_only = false;
    std::size_t operand_count = 0;
    for (std::size_t i = program_at + 1; i < words.size(); ++i) {
        auto lowered_word = lowered(words[i], values.budget());
        if (!lowered_word) break;
        std::string word = std::move(*lowered_word);
        if (!operands_only && word == "--") {
            operands_only = true;
        } else if (!operands_only && word.starts_with("--") && word.size() > 2) {
            read.options.insert(long_option(read.program, std::string_view(word).substr(2, word.find('=') - 2)));
        } else if (!operands_only && word.starts_with('-') && word.size() > 1) {
            // Each letter once, however long the cluster.
            std::array<bool, 256> seen{};
            for (char letter : std::string_view(word).substr(1))
                if (!std::exchange(seen[static_cast<unsigned char>(letter)], true))
                    read.options.insert(letter_option(read.program, letter));
        } else {
            const bool first = operand_count++ == 0;
            const bool names_no_path = first && (read.program == "chmod" || read.program == "chown");
            if (!names_no_path && !word.empty() && !word.starts_with('/'))
                add_in_folders(folders, word, values, read.operands);
            read.operands.push_back(operand_text(read.program, first, std::move(word)));
        }
    }
    const auto given_before = command_texts.size();
    add_command_texts(read.program, words, program_at + 1, command_texts);
    for (auto text = given_before; text < command_texts.size(); ++text) {
        command_texts[text].environment = environment;
        command_texts[text].known = known;
    }
    return read;
}

bool names_pwd(const ShellWord& word) {
    return any_parameter(word.parameters, [](const Parameter& p) { return p.name == "PWD"; });
}

// The command's words; where a `cd` may have failed and a word names "$PWD",
// read in each folder the line may be in too, their operands and targets together.
CommandWords read_in_each_folder(const SimpleCommand& command, const ShellValues& values,
                                 std::vector<CommandText>& command_texts) {
    auto read = read_words(command, values, command_texts);
    const bool pwd = std::ranges::any_of(command.words, names_pwd) ||
                     std::ranges::any_of(command.redirections, [](const Redirection& r) { return names_pwd(r.target); });
    if (!pwd || values.folders().size() < 2) return read;
    for (const auto& folder : values.folders()) {
        ShellValues there = values.copy_within_bound();
        there.start_in(folder);
        std::vector<CommandText> read_already;
        auto words = read_words(command, there, read_already);
        std::ranges::move(words.operands, std::back_inserter(read.operands));
        std::ranges::move(words.write_targets, std::back_inserter(read.write_targets));
    }
    return read;
}

// A simple command of the line: its words, and what the text match reads of it.
struct LineCommand {
    CommandWords words;
    std::string text;                 // as written, lower case
    std::vector<std::string> values;  // its words' values, lower case
};

// A shell run with a text sets "$0", "$1", ... from the words after it; the
// others it leaves unset.
constexpr std::size_t kPositionalDigits = 10;
void give_positional(const std::vector<std::string>& positional, ShellValues& values) {
    for (std::size_t i = 0; i < std::max(positional.size(), kPositionalDigits); ++i) {
        if (values.budget() && !values.budget()->charge(i < positional.size() ? positional[i].size() : 1))
            return;
        if (i < positional.size())
            values.assign(std::to_string(i), positional[i]);
        else
            values.unset(std::to_string(i));
    }
}

template <class See>
void read_commands(std::string_view text, int depth, SeparateShells& shells, See& see,
                   bool maybe_other_text = false);
template <class See>
void read_exit_actions(SeparateShells& shells, int depth, See& see);

// Reads `text` as a shell of its own that starts with `values`: its commands,
// then what its traps run as it ends. What it holds once its commands have
// run goes to `at_end`, where one is given.
template <class See>
void read_shell(std::string_view text, int depth, ShellValues values, See& see, bool maybe_other_text = false,
                ShellValues* at_end = nullptr) {
    SeparateShells shells(values);
    read_commands(text, depth, shells, see, maybe_other_text);
    if (at_end) *at_end = values;
    read_exit_actions(shells, depth, see);
}

// What the traps set in the innermost shell open run as it ends, with what it holds then.
template <class See>
void read_exit_actions(SeparateShells& shells, int depth, See& see) {
    for (const auto& action : shells.take_exit_actions())
        read_shell(action, depth + 1, shells.values().copy_within_bound(), see);
}

// The moments a body of the reading starts at: as each command runs, or once it has run.
struct BodyStarts {
    std::vector<SeparateShells::Moment> as_run, after_run;
    std::vector<bool> as_run_needed, after_run_needed;

    explicit BodyStarts(const std::vector<SimpleCommand>& read)
        : as_run(read.size()), after_run(read.size()), as_run_needed(read.size()), after_run_needed(read.size()) {
        for (const auto& command : read)
            if (const auto& body = command.shells.body; body && body->command)
                (body->after ? after_run_needed : as_run_needed)[*body->command] = true;
    }
    const SeparateShells::Moment* of(const BodyStart& start) const {
        if (!start.command) return nullptr;
        return &(start.after ? after_run : as_run)[*start.command];
    }
};

// Shows `see` the simple commands of the text one by one, eval's texts where
// they run, then those of the texts they give a shell to run. Text a shell
// cannot read fails there too; what could be read stays. Each command is read
// with what the earlier ones (and eval's texts) assigned and the folders they
// moved to, within the shells of its own bash runs it in, which `shells` keeps.
template <class See>
void read_commands(std::string_view text, int depth, SeparateShells& shells, See& see,
                   bool maybe_other_text) {
    ReadingBudget& budget = *shells.values().budget();
    if (depth > kMaxNestedText) {
        budget.cut_short("command texts nested deeper than the reading follows");
        return;
    }
    const auto read = read_commands_leniently(text, budget, maybe_other_text);
    BodyStarts body_starts(read);
    const auto open_before = shells.depth();
    std::vector<CommandText> inner_texts;
    std::optional<std::string> piped_text;  // what the command before writes into this one
    for (std::size_t at = 0; at < read.size(); ++at) {
        const auto& command = read[at];
        auto text_lowered = lowered(command.text, &budget);
        if (!text_lowered) break;
        if (command.shells.body) shells.enter_body(body_starts.of(*command.shells.body));
        for (auto kind = command.shells.starts.rbegin(); kind != command.shells.starts.rend(); ++kind) {
            // A coproc's name holds its descriptors, and NAME_PID its process,
            // in the shell that starts it, until bash sees the coproc has ended.
            if (*kind == ShellKind::Coproc && command.shells.coproc_name) {
                const VariableCases descriptor{.unset = true, .unknown = true, .numbers = true};
                shells.edit().assign_cases(*command.shells.coproc_name, descriptor);
                shells.edit().assign_cases(*command.shells.coproc_name + "_PID", descriptor);
            }
            shells.enter(*kind, command.shells.function_name);
        }
        if (body_starts.as_run_needed[at]) body_starts.as_run[at] = shells.hold();
        const auto given_before = inner_texts.size();
        LineCommand line_command{.words = read_in_each_folder(command, shells.values(), inner_texts),
                                 .text = std::move(*text_lowered)};
        // What the line itself gives a shell on its standard input is that shell's text.
        if (const auto& parameters = line_command.words.input_shell) {
            std::optional<std::string> given =
                command.shells.body ? std::nullopt : std::exchange(piped_text, {});
            if (command.here_document) given = command.here_document;
            if (line_command.words.here_string) given = line_command.words.here_string;
            if (given) inner_texts.push_back({.text = std::move(*given), .positional = *parameters});
        }
        piped_text = std::exchange(line_command.words.printed, {});
        for (const auto& word : command.words) {
            auto value = lowered(word.value, &budget);
            if (!value) break;
            line_command.values.push_back(std::move(*value));
        }
        // A pipeline ends with the text it is written in.
        if (at + 1 == read.size()) line_command.words.piped_on = false;
        see(line_command);
        follow_command(command, shells);
        for (auto given = given_before; given < inner_texts.size(); ++given) {
            auto& inner = inner_texts[given];
            if (inner.runs == CommandText::Runs::HereNow) {
                // eval's text runs with the command's prefix assignments; one whose
                // words were not known may have done anything.
                TextAssignments prefix(command, shells);
                read_commands(inner.text, depth + 1, shells, see);
                prefix.end(shells);
                if (!inner.known) shells.edit().forget_every_value(true);
            }
            if (inner.runs == CommandText::Runs::HereAtEnd) shells.at_exit(std::move(inner.text));
            if (inner.runs != CommandText::Runs::NewShell) continue;
            inner.values = shells.values().copy_within_bound();
            inner.values->start_new_shell();
            // It sees what the command's own assignments and its wrappers put in its environment.
            const auto exported = [&](const std::string& name) {
                inner.values->add_attributes(name, attribute::kExported);
            };
            for (const auto& word : command.assignments) {
                follow_assignment(word, *inner.values);
                exported(word.value.substr(0, word.value.find_first_of("+[=")));
            }
            for (const auto& entry : inner.environment) {
                const auto name = entry.substr(0, entry.find('='));
                inner.values->assign(name, entry.substr(entry.find('=') + 1));
                exported(name);
            }
            // A shell started so (`bash -O lastpipe`, `env BASHOPTS=lastpipe bash`) may have it on.
            if (line_command.text.find("lastpipe") != std::string::npos)
                inner.values->note_lastpipe_may_be_on();
        }
        if (body_starts.after_run_needed[at]) body_starts.after_run[at] = shells.hold();
        for (std::size_t end = 0; end < command.shells.ends; ++end) {
            read_exit_actions(shells, depth, see);
            shells.leave();
        }
    }
    shells.unwind(open_before);
    for (auto& inner : inner_texts) {
        if (inner.runs != CommandText::Runs::NewShell) continue;
        if (!inner.values) {
            inner.values = shells.values().copy_within_bound();
            inner.values->start_new_shell();
        }
        auto inner_values = std::move(*inner.values);
        if (inner.positional) give_positional(*inner.positional, inner_values);
        read_shell(inner.text, depth + 1, std::move(inner_values), see, inner.maybe_other_text);
    }
}

// A fragment's operand among the command's: the same text, or a pattern
// (bash's "*", "?", "[...]") that may name it: "/?*" may be "/*".
bool has_operand(const CommandWords& command, const std::string& operand, ReadingBudget* budget) {
    return std::ranges::any_of(command.operands, [&](const std::string& o) {
        if (operand.ends_with('=') ? o.starts_with(operand) : o == operand) return true;
        return budget && has_pattern_characters(o) && pattern_could_be(o, operand, *budget);
    });
}

bool covers(const CommandWords& pattern, const CommandWords& command, ReadingBudget* budget) {
    for (const auto& target : pattern.write_targets)
        if (std::ranges::none_of(command.write_targets, [&](const auto& t) { return t.starts_with(target); }))
            return false;
    if (pattern.program.empty()) return !pattern.write_targets.empty();
    auto wrapped_by = [&](const std::string& name) {
        return std::ranges::any_of(command.wrappers, [&](const Wrapper& w) { return w.name == name; });
    };
    if (!std::ranges::all_of(pattern.wrappers, [&](const Wrapper& w) { return wrapped_by(w.name); })) return false;
    if (command.program != pattern.program && !command.program.starts_with(pattern.program + ".")) {
        // A fragment that is a wrapper's name alone covers whatever runs through it.
        return pattern.wrappers.empty() && pattern.options.empty() && pattern.operands.empty() &&
               wrapped_by(pattern.program);
    }
    if (!std::ranges::includes(command.options, pattern.options)) return false;
    return std::ranges::all_of(pattern.operands, [&](const std::string& operand) {
        return operand == "*" || has_operand(command, operand, budget);
    });
}

// The word the refusal names: the fragment's outermost program as the command writes it.
std::string named_program(const CommandWords& pattern, const CommandWords& command) {
    const std::string& outermost = pattern.wrappers.empty() ? pattern.program : pattern.wrappers.front().name;
    for (const auto& wrapper : command.wrappers)
        if (wrapper.name == outermost) return wrapper.word;
    return command.program_word;
}

bool is_blank_or_newline(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_operator_char(char c) { return std::string_view("(){}|&;<>").find(c) != std::string_view::npos; }

// Shell syntax means the same whatever the blanks around its operators:
// ": () { : | : & } ; :" is ":(){:|:&};:".
std::string without_blanks_at_operators(std::string_view text) {
    std::string kept;
    for (std::size_t i = 0; i < text.size();) {
        if (!is_blank_or_newline(text[i])) {
            kept += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && is_blank_or_newline(text[end])) ++end;
        const bool at_operator = (i > 0 && is_operator_char(text[i - 1])) ||
                                 (end < text.size() && is_operator_char(text[end]));
        if (!at_operator) kept.append(text.substr(i, end - i));
        i = end;
    }
    return kept;
}

bool holds(std::string_view lowered, std::string_view fragment) {
    return fragment.find('*') != std::string_view::npos ? pieces_in_order(fragment, lowered)
                                                        : lowered.find(fragment) != std::string_view::npos;
}

std::string_view first_piece(std::string_view fragment) {
    while (fragment.starts_with('*')) fragment.remove_prefix(1);
    return fragment.substr(0, fragment.find('*'));
}

// A blocklist fragment, read as simple commands when it is a command line.
struct Fragment {
    std::vector<CommandWords> commands;
    std::string text;  // lower case
    // Shell syntax that is not simple commands (":(){ :|:& };:") is also
    // compared whatever the blanks around its operators.
    std::optional<std::string> compact;

    // The text rule: the fragment occurs in the text; with "*", its pieces occur in order.
    bool held_by(std::string_view lowered) const {
        return holds(lowered, text) || (compact && holds(without_blanks_at_operators(lowered), *compact));
    }
    // A match of the fragment may start in the text: it holds the first piece.
    bool starts_in(std::string_view lowered) const {
        return lowered.find(first_piece(text)) != std::string_view::npos ||
               (compact && without_blanks_at_operators(lowered).find(first_piece(*compact)) != std::string::npos);
    }
};

Fragment read_fragment(std::string_view text, const ShellValues& values) {
    Fragment fragment{.text = core::utf8::to_lower(text)};
    auto commands = split_simple_commands(text);
    if (!commands) {
        fragment.compact = without_blanks_at_operators(fragment.text);
        return fragment;
    }
    std::vector<CommandText> not_read;
    for (const auto& command : *commands) fragment.commands.push_back(read_words(command, values, not_read));
    return fragment;
}

// One fragment followed through the commands of a line, one command at a time.
// Its simple commands must match commands of the line in order, those joined
// by "|" within one pipeline; each run of "|"-joined fragment commands takes
// the earliest place it fits, which leaves the most room for the rest.
class FragmentMatch {
public:
    explicit FragmentMatch(Fragment fragment) : fragment_(std::move(fragment)) {
        if (!fragment_.commands.empty()) run_end_ = end_of_run(0);
    }

    void see(const LineCommand& command, ReadingBudget* budget) {
        see_words(command.words, budget);
        if (!held_in_value_ && std::ranges::any_of(command.values, [&](const auto& v) { return fragment_.held_by(v); }))
            held_in_value_ = command.words.program_word;
        if (!starts_in_ && fragment_.starts_in(command.text)) starts_in_ = command.words.program_word;
    }

    // The program the refusal names, when the fragment matched the line by its
    // words, or by its text: the command whose word holds it (a text given to
    // "python3 -c"), or where its match in the line starts, or else the line's
    // first word.
    std::optional<std::string> program(std::string_view line, std::string_view lowered_line) const {
        if (matched_) return matched_;
        if (held_in_value_) return held_in_value_;
        if (!fragment_.held_by(lowered_line)) return std::nullopt;
        return starts_in_ ? *starts_in_ : first_word(line);
    }

private:
    std::size_t end_of_run(std::size_t run) const {
        while (fragment_.commands[run].piped_on && run + 1 < fragment_.commands.size()) ++run;
        return run + 1;
    }

    void see_words(const CommandWords& command, ReadingBudget* budget) {
        const auto& patterns = fragment_.commands;
        if (run_ >= patterns.size()) return;
        if (covers(patterns[next_], command, budget)) {
            if (next_ == run_ && !first_) first_ = named_program(patterns[run_], command);
            if (++next_ == run_end_) {
                if (!matched_first_) matched_first_ = first_;
                run_ = next_;
                if (run_ == patterns.size()) {
                    matched_ = matched_first_;
                    return;
                }
                run_end_ = end_of_run(run_);
                first_.reset();
                return;
            }
        }
        // A pipeline that ends before the run is complete: the run starts again in the next one.
        if (!command.piped_on) {
            next_ = run_;
            first_.reset();
        }
    }

    Fragment fragment_;
    std::size_t run_ = 0;      // the first fragment command of the run being matched
    std::size_t next_ = 0;     // the fragment command to match next
    std::size_t run_end_ = 0;  // one past the run's last command
    std::optional<std::string> first_;          // what the run's first match names
    std::optional<std::string> matched_first_;  // what the first run's match names
    std::optional<std::string> matched_;
    std::optional<std::string> held_in_value_;
    std::optional<std::string> starts_in_;
};

}  // namespace

bool pieces_in_order(std::string_view pattern, std::string_view text) {
    std::size_t from = 0;
    while (!pattern.empty()) {
        auto star = pattern.find('*');
        auto piece = pattern.substr(0, star);
        pattern = star == std::string_view::npos ? std::string_view{} : pattern.substr(star + 1);
        if (piece.empty()) continue;
        auto at = text.find(piece, from);
        if (at == std::string_view::npos) return false;
        from = at + piece.size();
    }
    return true;
}

ShellValues values_at_end(std::string_view command, ShellValues values) {
    values.read_quotes_as_spelled();
    auto nothing_seen = [](const LineCommand&) {};
    ShellValues at_end;
    read_shell(command, 0, std::move(values), nothing_seen, false, &at_end);
    return at_end;
}

std::optional<BlockMatch> find_blocking_fragment(const std::vector<std::string>& blocklist,
                                                 std::string_view command, const ShellValues& values,
                                                 const std::optional<std::string>& start_folder) {
    ShellValues line_values = values;
    line_values.read_quotes_as_spelled();
    std::optional<ReadingBudget> own_budget;
    if (!line_values.budget()) line_values.bound_by(own_budget.emplace(command.size()));
    ReadingBudget& budget = *line_values.budget();
    // Every fragment follows the line in one pass, so each command is read and
    // looked at once. A stopped run's line runs in no mode: nothing more is read.
    std::vector<FragmentMatch> matches;
    for (const auto& text : blocklist) {
        if (budget.stopped()) return std::nullopt;
        matches.emplace_back(read_fragment(text, values));
    }
    auto see = [&, budget = &budget](const LineCommand& line_command) {
        for (auto& match : matches)
            if (!budget->stopped()) match.see(line_command, budget);
    };
    if (start_folder && start_folder->starts_with('/'))
        line_values.start_in(moved_lexically("/", *start_folder));
    read_shell(command, 0, std::move(line_values), see);

    // The text rule passes over the line once for each fragment. A stopped
    // run's line runs in no mode (the budget notes it was not read to its
    // end), so once the run is stopped no more passes are made.
    const auto lowered_line = lowered(command, &budget, Lowering::UnlessStopped);
    if (!lowered_line) return std::nullopt;
    for (std::size_t i = 0; i < blocklist.size() && !budget.stopped(); ++i)
        if (auto program = matches[i].program(command, *lowered_line))
            return BlockMatch{blocklist[i], *program};
    return std::nullopt;
}

}  // namespace engine::terminal::permissions
