#include "engine/terminal/permissions/command_effects.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "engine/terminal/permissions/command_lookup.hpp"
#include "engine/terminal/permissions/command_wrappers.hpp"
#include "engine/terminal/permissions/folder_builtins.hpp"
#include "engine/terminal/permissions/shell_arithmetic.hpp"
#include "engine/terminal/permissions/shell_names.hpp"
#include "engine/terminal/permissions/variable_builtins.hpp"

namespace engine::terminal::permissions {
namespace {

// bash's special builtins, before which a prefix assignment outlives the
// command where the POSIX mode may be on.
constexpr std::array<std::string_view, 15> kSpecialBuiltins = {
    ".",        ":",      "break", "continue", "eval",  "exec", "exit", "export",
    "readonly", "return", "set",   "shift",    "times", "trap", "unset"};

// The builtins beside variable_builtins.hpp's and folder_builtins.hpp's whose
// effect on the values is followed here.
constexpr std::array<std::string_view, 7> kOtherBuiltins = {"set", "shift",  "shopt", "break",
                                                            ".",   "source", "exec"};

// What expanding the word does, in the shell that runs it.
void expand(const ShellWord& word, SeparateShells& shells) {
    if (changes_when_expanded(word)) take_expansion(word, shells.edit());
}

// What expanding the word may do, where bash may also not expand it.
void maybe_expand(const ShellWord& word, SeparateShells& shells) {
    if (!changes_when_expanded(word)) return;
    auto& values = shells.edit();
    const auto unexpanded = values.copy_within_bound();
    take_expansion(word, values);
    values.may_instead_hold(unexpanded);
}

// bash expands each redirection's word as it makes the redirection, and one
// that fails ends the command: a word after the first may not be expanded.
void expand_redirections(const std::vector<RedirectionWord>& words, SeparateShells& shells) {
    for (std::size_t at = 0; at < words.size(); ++at) {
        if (at == 0)
            expand(*words[at].word, shells);
        else
            maybe_expand(*words[at].word, shells);
    }
}

// bash expands a case's word and then its patterns one at a time, until one
// matches: only those its head holds (the word and the first pattern written
// on it) are surely expanded.
void follow_case_patterns(const SimpleCommand& command, SeparateShells& shells) {
    const bool head = command.words.size() >= 2 && command.words[1].value == "in" && !command.words[1].quoted;
    for (const auto& word : command.words) head ? expand(word, shells) : maybe_expand(word, shells);
}

// The word of the program a command runs, past `builtin` and `command -p`
// (which find no function); none when it runs none (`command -v` only tells of it).
struct CommandWord {
    std::size_t at = 0;
    bool skips_functions = false;
};
std::optional<CommandWord> command_word(const std::vector<ShellWord>& words) {
    CommandWord found;
    while (found.at < words.size()) {
        const std::string& name = words[found.at].value;
        if (name != "builtin" && name != "command") return found;
        found.skips_functions = true;
        const std::string_view options = name == "command" ? "p" : "";
        for (++found.at; found.at < words.size() && words[found.at].value.size() > 1 &&
                         words[found.at].value.starts_with('-');
             ++found.at) {
            if (words[found.at].value == "--") {
                ++found.at;
                break;
            }
            if (words[found.at].value.find_first_not_of(options, 1) != std::string::npos) return std::nullopt;
        }
    }
    return std::nullopt;
}

// The name an assignment word assigns ("D" of "D[1]+=x").
std::string assigned_name(const ShellWord& word) {
    const auto& value = word.value;
    std::size_t end = 0;
    while (end < value.size() && is_name_char(value[end])) ++end;
    return value.substr(0, end);
}

// The positional parameters "$1", "$2", ... are `words` now (none: not known).
constexpr int kPositionalKept = 32;
void set_positional(const std::optional<std::vector<std::string>>& words, ShellValues& values) {
    for (int i = 1; i <= kPositionalKept; ++i) {
        const auto name = std::to_string(i);
        if (!words)
            values.forget(name);
        else if (static_cast<std::size_t>(i) <= words->size())
            values.assign(name, (*words)[static_cast<std::size_t>(i) - 1]);
        else
            values.unset(name);
    }
}

// `set`: -a and -o allexport export what is assigned after them; the words
// after its options (or "--", or "-") are the positional parameters.
void follow_set(std::span<const ShellWord> args, const ShellValues& expanding, ShellValues& values) {
    std::vector<std::string> words;
    for (const auto& arg : args) {
        auto fields = expanding.fields_of(arg);
        if (!fields) {
            values.note_allexport_may_be_on();
            return set_positional(std::nullopt, values);
        }
        for (auto& field : *fields) words.push_back(std::move(field.text));
    }
    std::size_t at = 0;
    bool positional = false;
    for (; at < words.size(); ++at) {
        const std::string& word = words[at];
        if (word == "--" || word == "-") {
            ++at;
            positional = true;
            break;
        }
        if (word.size() < 2 || (!word.starts_with('-') && !word.starts_with('+'))) {
            positional = true;
            break;
        }
        if (word.find('a') != std::string::npos) values.note_allexport_may_be_on();
        if (word.find('o') != std::string::npos && at + 1 < words.size() && words[at + 1] == "allexport")
            values.note_allexport_may_be_on();
        if (word.find('o') != std::string::npos && at + 1 < words.size() && words[at + 1] == "posix")
            values.note_posix_may_be_on();
        if (word.find('o') != std::string::npos) ++at;
    }
    if (positional)
        set_positional(std::vector(words.begin() + static_cast<std::ptrdiff_t>(at), words.end()), values);
}

// `shift N`: "$K" takes the value of "$(K+N)"; with fewer parameters than N it fails.
void follow_shift(std::span<const ShellWord> args, ShellValues& values) {
    std::int64_t n = 1;
    if (!args.empty()) {
        const auto word = values.literal_value_of(args.front());
        const auto count = word ? arithmetic_constant(*word) : std::nullopt;
        if (!count || *count < 0) return set_positional(std::nullopt, values);
        n = *count;
    }
    if (n == 0) return;
    const auto at_n = values.cases_of(std::to_string(n));
    if (at_n.unset && at_n.values.empty() && !at_n.unknown) return;
    std::vector<VariableCases> shifted;
    for (int i = 1; i <= kPositionalKept; ++i) shifted.push_back(values.cases_of(std::to_string(i + n)));
    for (int i = 1; i <= kPositionalKept; ++i) {
        auto cases = shifted[static_cast<std::size_t>(i) - 1];
        // "$N" may be unset while there are fewer: then the shift fails and leaves each as it was.
        if (at_n.unset) cases = joined(cases, values.cases_of(std::to_string(i)));
        values.assign_cases(std::to_string(i), cases);
    }
}

// `test -v NAME[subscript]` and `[ -v ... ]` evaluate the subscript as arithmetic.
void follow_test(std::span<const ShellWord> args, ShellValues& values, Evaluation evaluation) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (values.literal_value_of(args[i]) != "-v") continue;
        const auto operand = values.literal_value_of(args[i + 1]);
        if (!operand) {
            values.may_hold_numbers();
            continue;
        }
        const auto open = operand->find('[');
        if (open == std::string::npos || !operand->ends_with(']') || !is_name(operand->substr(0, open)))
            continue;
        if (values.may_have(operand->substr(0, open)) & attribute::kAssociativeArray) continue;
        evaluate_arithmetic_text(operand->substr(open + 1, operand->size() - open - 2), values, evaluation);
    }
}

// The words of "[[ ]]": the operands of -eq and its kin are arithmetic, and so is "-v"'s subscript.
// Those from its start to a "&&" or "||" in it are evaluated, those after may not be.
void follow_conditional(const SimpleCommand& command, ShellValues& values) {
    const auto evaluation = command.role == CommandRole::Conditional ? Evaluation::Surely : Evaluation::Maybe;
    constexpr std::array<std::string_view, 6> kArithmetic = {"-eq", "-ne", "-lt", "-le", "-gt", "-ge"};
    const auto& words = command.words;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].quoted || std::ranges::find(kArithmetic, words[i].value) == kArithmetic.end()) continue;
        for (const std::size_t operand : {i - 1, i + 1}) {
            if (i == 0 || operand >= words.size()) continue;
            const auto text = values.literal_value_of(words[operand]);
            if (!text) {
                values.may_hold_numbers();
                continue;
            }
            evaluate_arithmetic(*text, values, evaluation);
        }
    }
    follow_test(words, values, evaluation);
}

// The fields a loop's words give, in order: each of them, and the last.
struct LoopWords {
    VariableCases each;
    VariableCases last;
    bool may_be_empty = true;
};
LoopWords loop_words(std::span<const ShellWord> words, const ShellValues& values) {
    LoopWords loop;
    // The last field comes from the last word that gives one.
    bool last_found = false;
    for (auto word = words.rbegin(); word != words.rend(); ++word) {
        const auto cases = values.field_cases(*word);
        bool every_way_gives_one = !cases.unknown;
        loop.each.unknown = loop.each.unknown || cases.unknown;
        // An unquoted part not known gives fields that are not empty.
        if (cases.unknown && word->quoted) loop.each.values.emplace_back();
        for (const auto& fields : cases.fields) {
            every_way_gives_one = every_way_gives_one && !fields.empty();
            for (const auto& field : fields)
                if (std::ranges::find(loop.each.values, field.text) == loop.each.values.end())
                    loop.each.values.push_back(field.text);
            if (!last_found && !fields.empty())
                loop.last = joined(loop.last, {.values = {fields.back().text}});
        }
        if (!last_found && cases.unknown)
            loop.last = joined(loop.last, {.values = word->quoted ? std::vector<std::string>{""}
                                                                  : std::vector<std::string>{},
                                           .unknown = true});
        if (every_way_gives_one) {
            last_found = true;
            loop.may_be_empty = false;
        }
    }
    return loop;
}

// "for NAME in WORDS" and "select NAME in WORDS".
void follow_loop_head(const SimpleCommand& command, SeparateShells& shells) {
    const auto& words = command.words;
    if (words.empty()) return;
    const auto name = shells.values().literal_value_of(words.front());
    if (!name || !is_name(*name)) return;
    const bool listed = words.size() > 1 && words[1].value == "in" && !words[1].quoted;
    // Without "in" the words are the positional parameters.
    auto loop = listed ? loop_words(std::span(words).subspan(2), shells.values())
                       : LoopWords{.each = {.values = {""}, .unknown = true},
                                   .last = {.values = {""}, .unknown = true}};
    const auto before = shells.values().cases_of(*name);
    if (command.role == CommandRole::SelectHead) {
        // Each choice read gives NAME a word, or nothing for one not offered.
        auto& values = shells.edit();
        values.assign_cases(*name, joined(joined(before, loop.each), {.values = {""}}));
        values.assign_cases("REPLY", {.values = {""}, .unknown = true});
        return;
    }
    auto last = loop.may_be_empty ? joined(loop.last, before) : loop.last;
    auto broken = loop.may_be_empty ? joined(loop.each, before) : loop.each;
    if (command.shells.loop_has_body)
        shells.loop_over(*name, std::move(loop.each), std::move(last), std::move(broken));
    else
        shells.edit().assign_cases(*name, last);
}

// "for (( FIRST; TEST; STEP ))": FIRST once, TEST and STEP as often as the loop runs.
void follow_arithmetic_for(const std::string& text, SeparateShells& shells) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '(') ++depth;
        if (i < text.size() && text[i] == ')') --depth;
        if (i == text.size() || (text[i] == ';' && depth == 0)) {
            parts.push_back(std::string_view(text).substr(start, i - start));
            start = i + 1;
        }
    }
    auto& values = shells.edit();
    if (parts.size() != 3) return values.may_hold_numbers();
    evaluate_arithmetic_text(parts[0], values);
    evaluate_arithmetic_text(parts[1], values);
    const auto before = values.copy_within_bound();
    evaluate_arithmetic_text(parts[2], values);
    evaluate_arithmetic_text(parts[1], values);
    values.may_have_repeated(before);
}

// "{NAME}>file": the shell puts the descriptor it opens in NAME, where the
// command runs in it (`surely`), or may (a command word not known).
void name_descriptors(const SimpleCommand& command, ShellValues& values, bool surely) {
    for (const auto& redirection : command.redirections) {
        if (!redirection.descriptor_variable) continue;
        // ">&-" closes the descriptor NAME holds.
        if ((redirection.op == ">&" || redirection.op == "<&") && redirection.target.value == "-") continue;
        const VariableCases descriptor{.unknown = true, .numbers = true};
        const auto& name = *redirection.descriptor_variable;
        values.assign_cases(name, surely ? descriptor : joined(values.cases_of(name), descriptor));
    }
}

// A builtin of the line's own shell with its arguments, expanded with what `words` holds.
void follow_builtin(std::string_view program, std::span<const ShellWord> args, const ShellValues& words,
                    SeparateShells& shells) {
    if (follow_variable_builtin(program, args, words, shells.edit(),
                                {.in_function = shells.in_function_body()}))
        return;
    if (is_folder_builtin(program)) return void(follow_folder_builtin(program, args, shells.edit()));
    if (program == "set") return follow_set(args, words, shells.edit());
    if (program == "shift") return follow_shift(args, shells.edit());
    if (program == "test" || program == "[") return follow_test(args, shells.edit(), Evaluation::Surely);
    if (program == "break") return shells.note_break();
    // What a file holds is out of the reading's reach.
    if (program == "." || program == "source") return shells.edit().forget_every_value(true);
    if (program == "shopt") {
        if (std::ranges::any_of(args, [&](const ShellWord& word) {
                const auto value = shells.values().literal_value_of(word);
                return !value || *value == "lastpipe";
            }))
            shells.edit().note_lastpipe_may_be_on();
    }
}

bool followed_builtin(std::string_view program) {
    return is_variable_builtin(program) || is_folder_builtin(program) || program == "test" ||
           program == "[" || std::ranges::find(kOtherBuiltins, program) != kOtherBuiltins.end();
}

}  // namespace

bool changes_when_expanded(const ShellWord& word) {
    return assigns_default(word) || !word.arithmetic.empty() || !word.maybe_arithmetic.empty() ||
           std::ranges::any_of(word.elements, changes_when_expanded);
}

void take_expansion(const ShellWord& word, ShellValues& values) {
    if (assigns_default(word)) values.take_assigned_defaults(word);
    for (const auto& text : word.arithmetic) evaluate_arithmetic_text(text, values);
    for (const auto& text : word.maybe_arithmetic) evaluate_arithmetic_text(text, values, Evaluation::Maybe);
    for (const auto& element : word.elements)
        if (changes_when_expanded(element)) take_expansion(element, values);
}

bool prefix_assignments_change_values(const SimpleCommand& command) {
    return !command.assignments.empty() &&
           (command.words.empty() || std::ranges::any_of(command.assignments, changes_when_expanded));
}

bool redirections_change_values(const std::vector<RedirectionWord>& words) {
    return std::ranges::any_of(words,
                               [](const RedirectionWord& r) { return changes_when_expanded(*r.word); });
}

void take_prefix_assignments(const SimpleCommand& command, ShellValues& values) {
    for (const auto& word : command.assignments) {
        if (changes_when_expanded(word)) take_expansion(word, values);
        if (command.words.empty()) follow_assignment(word, values);
    }
}

void follow_command(const SimpleCommand& command, SeparateShells& shells) {
    switch (command.role) {
        case CommandRole::InsideArithmetic:
        case CommandRole::FunctionHead:
            return;
        case CommandRole::Arithmetic:
            evaluate_arithmetic_text(*command.arithmetic, shells.edit());
            return;
        case CommandRole::ArithmeticFor:
            return follow_arithmetic_for(*command.arithmetic, shells);
        case CommandRole::CaseHead:
            return follow_case_patterns(command, shells);
        case CommandRole::Conditional:
            for (const auto& word : command.words) expand(word, shells);
            return follow_conditional(command, shells.edit());
        case CommandRole::ConditionalRest:
            for (const auto& word : command.words) maybe_expand(word, shells);
            return follow_conditional(command, shells.edit());
        case CommandRole::ForHead:
        case CommandRole::SelectHead:
            for (const auto& word : command.words) expand(word, shells);
            return follow_loop_head(command, shells);
        case CommandRole::Simple:
            break;
    }
    // The redirections written after a subshell are made in it, and those
    // after a function's body as each call runs it.
    if (const auto& function = command.shells.redirects_function)
        return shells.edit().redirect_function(*function, std::make_shared<const SimpleCommand>(command));
    if (command.shells.redirects_subshell) return;
    for (const auto& word : command.words) expand(word, shells);
    if (prefix_assignments_change_values(command)) take_prefix_assignments(command, shells.edit());
    // Where the command runs a program, bash makes its redirections in the
    // program's process, and what expanding them assigns ends with it.
    const auto redirections = redirection_words(command);
    if (command.words.empty()) {
        expand_redirections(redirections, shells);
        return name_descriptors(command, shells.edit(), true);
    }
    const auto at = command_word(command.words);
    if (!at) return expand_redirections(redirections, shells);
    const auto program = shells.values().literal_value_of(command.words[at->at]);
    const std::span<const ShellWord> args(command.words.begin() + static_cast<std::ptrdiff_t>(at->at) + 1,
                                          command.words.end());
    // A command word not known may run any builtin or function.
    if (!program) {
        name_descriptors(command, shells.edit(), false);
        return shells.edit().forget_every_value(true);
    }
    const bool function = !at->skips_functions && shells.values().may_be_function(*program);
    const bool builtin = followed_builtin(*program);
    if (!function && !builtin) {
        const bool here = is_shell_builtin(*program) || *program == "exec";
        if (here) expand_redirections(redirections, shells);
        name_descriptors(command, shells.edit(), here);
        return;
    }
    // The words were expanded before the redirections and the command's own
    // prefix assignments, which hold only while it runs (past it too, for a
    // special builtin in POSIX mode).
    std::optional<ShellValues> expanding;
    if (!command.assignments.empty() || redirections_change_values(redirections))
        expanding = shells.values().copy_within_bound();
    expand_redirections(redirections, shells);
    TextAssignments prefix(command, shells);
    name_descriptors(command, shells.edit(), true);
    if (function) {
        const auto made = shells.values().function_redirections(*program);
        if (made && !made->shells.redirects_subshell) expand_redirections(redirection_words(*made), shells);
        shells.edit().call_function(*program);
    }
    if (builtin) follow_builtin(*program, args, expanding ? *expanding : shells.values(), shells);
    const bool special = std::ranges::find(kSpecialBuiltins, *program) != kSpecialBuiltins.end();
    prefix.end(shells, special && shells.values().posix_may_be_on());
}

TextAssignments::TextAssignments(const SimpleCommand& command, SeparateShells& shells) {
    if (command.assignments.empty()) return;
    auto& values = shells.edit();
    for (const auto& word : command.assignments) {
        auto name = assigned_name(word);
        auto cases = values.cases_of(name);
        const auto attributes = values.may_have(name);
        before_.push_back({std::move(name), std::move(cases), attributes});
    }
    // The text sees them, and so do the programs it starts.
    for (const auto& word : command.assignments) {
        follow_assignment(word, values);
        values.add_attributes(assigned_name(word), attribute::kExported);
    }
    written_ = std::make_shared<ShellValues::WrittenNames>();
    values.note_writes_in(written_);
}

void TextAssignments::end(SeparateShells& shells, bool may_outlive) {
    if (!written_) return;
    auto& values = shells.edit();
    values.stop_noting_writes();
    for (const auto& [name, cases, attributes] : before_) {
        // What a command writes to such a name may or may not be taken back
        // (`cd` leaves bash's own folder names so, as a value of its own).
        const bool written = written_->every_name || written_->names.contains(name);
        if (written && (name == "PWD" || name == "OLDPWD")) {
            values.forget(name);
        } else {
            values.assign_cases(name, written || may_outlive ? joined(cases, values.cases_of(name)) : cases);
        }
        if (!(attributes & attribute::kExported)) values.remove_attributes(name, attribute::kExported);
    }
}

}  // namespace engine::terminal::permissions
