#include "engine/terminal/permissions/variable_builtins.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/terminal/permissions/printed_text.hpp"
#include "engine/terminal/permissions/shell_arithmetic.hpp"
#include "engine/terminal/permissions/shell_names.hpp"

namespace engine::terminal::permissions {
namespace {

// What an option letter does to the names a builtin is given.
enum class Does {
    Nothing,        // nothing to any name's value or kind (-g, -t, -I, read's -r, ...)
    Attribute,      // gives (with "-") or takes away (with "+") the letter's attributes
    Refers,         // -n: each name refers to the one its value names; +n: no more
    FunctionsOnly,  // -f, -F: the operands name functions
    Prints,         // declare's -p: the operands are only printed
    VariablesOnly,  // unset -v
    NamerefItself,  // unset -n: the nameref, not what it refers to
    Unexports,      // export -n
    IntoArray,      // read -a ARRAY: the fields go into ARRAY
    IntoName,       // printf -v NAME, wait -p NAME: what it would print goes into NAME
    Origin,         // mapfile -O N: the lines go in from element N, the rest kept
    Callback,       // mapfile -C: runs a command of its own
    Timeout,        // read -t: with 0 it only tells whether input waits
};

struct Letter {
    char letter;
    bool takes_value = false;
    Does does = Does::Nothing;
    Attributes attributes = 0;
};

// How a builtin takes its operands.
enum class Operands {
    Declarations,  // NAME or NAME=value, declared, assigned, given attributes
    Unset,         // NAME or NAME[subscript], unset
    Read,          // NAMEs, each given a field read
    Array,         // an ARRAY given the lines read
    Format,        // printf's format and arguments
    Getopts,       // OPTSTRING, NAME, the words to read
    Arithmetic,    // expressions evaluated
    Ignored,       // job ids
};

struct VariableBuiltin {
    std::string_view name;
    std::span<const Letter> letters;
    Operands operands;
    bool takes_plus = false;         // "+x" turns a letter off
    Attributes given = 0;            // what it gives each name it declares
    std::string_view assigned = {};  // the name it assigns when none is given
    bool only_in_function = false;
};

constexpr Letter kDeclareLetters[] = {
    {'a', false, Does::Attribute, attribute::kIndexedArray},
    {'A', false, Does::Attribute, attribute::kAssociativeArray},
    {'c', false, Does::Attribute, attribute::kCapitalized},
    {'f', false, Does::FunctionsOnly},
    {'F', false, Does::FunctionsOnly},
    {'g'},
    {'I'},
    {'i', false, Does::Attribute, attribute::kInteger},
    {'l', false, Does::Attribute, attribute::kLowerCase},
    {'n', false, Does::Refers},
    {'p', false, Does::Prints},
    {'r', false, Does::Attribute, attribute::kReadonly},
    {'t'},
    {'u', false, Does::Attribute, attribute::kUpperCase},
    {'x', false, Does::Attribute, attribute::kExported},
};
constexpr Letter kExportLetters[] = {{'f', false, Does::FunctionsOnly}, {'n', false, Does::Unexports}, {'p'}};
constexpr Letter kReadonlyLetters[] = {{'a', false, Does::Attribute, attribute::kIndexedArray},
                                       {'A', false, Does::Attribute, attribute::kAssociativeArray},
                                       {'f', false, Does::FunctionsOnly},
                                       {'p'}};
constexpr Letter kUnsetLetters[] = {
    {'f', false, Does::FunctionsOnly}, {'n', false, Does::NamerefItself}, {'v', false, Does::VariablesOnly}};
constexpr Letter kReadLetters[] = {{'a', true, Does::IntoArray},
                                   {'d', true},
                                   {'e'},
                                   {'i', true},
                                   {'n', true},
                                   {'N', true},
                                   {'p', true},
                                   {'r'},
                                   {'s'},
                                   {'t', true, Does::Timeout},
                                   {'u', true}};
constexpr Letter kMapfileLetters[] = {{'C', true, Does::Callback}, {'c', true}, {'d', true}, {'n', true},
                                      {'O', true, Does::Origin},   {'s', true}, {'t'},       {'u', true}};
constexpr Letter kPrintfLetters[] = {{'v', true, Does::IntoName}};
constexpr Letter kWaitLetters[] = {{'f'}, {'n'}, {'p', true, Does::IntoName}};

constexpr VariableBuiltin kBuiltins[] = {
    {"declare", kDeclareLetters, Operands::Declarations, true},
    {"typeset", kDeclareLetters, Operands::Declarations, true},
    {"local", kDeclareLetters, Operands::Declarations, true, 0, {}, true},
    {"export", kExportLetters, Operands::Declarations, false, attribute::kExported},
    {"readonly", kReadonlyLetters, Operands::Declarations, false, attribute::kReadonly},
    {"unset", kUnsetLetters, Operands::Unset},
    {"read", kReadLetters, Operands::Read, false, 0, "REPLY"},
    {"mapfile", kMapfileLetters, Operands::Array, false, 0, "MAPFILE"},
    {"readarray", kMapfileLetters, Operands::Array, false, 0, "MAPFILE"},
    {"printf", kPrintfLetters, Operands::Format},
    {"wait", kWaitLetters, Operands::Ignored},
    {"getopts", {}, Operands::Getopts},
    {"let", {}, Operands::Arithmetic},
};

const VariableBuiltin* row_of(std::string_view builtin) {
    const auto found = std::ranges::find(kBuiltins, builtin, &VariableBuiltin::name);
    return found == std::end(kBuiltins) ? nullptr : &*found;
}

// NAME, NAME[subscript], and the "+=" or "=" of an assignment, as its value spells them.
struct Target {
    std::string name;
    std::optional<std::string> subscript;
    bool appends = false;
    std::size_t value_at = std::string::npos;  // after "=", where there is one
};

Target target_of(std::string_view text) {
    Target target;
    std::size_t at = 0;
    while (at < text.size() && (at == 0 ? is_name_start(text[at]) : is_name_char(text[at]))) ++at;
    target.name = std::string(text.substr(0, at));
    if (at < text.size() && text[at] == '[') {
        const auto end = subscript_end(text, at);
        if (end == std::string_view::npos) return {};
        target.subscript = std::string(text.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    if (at < text.size() && text[at] == '+') {
        target.appends = true;
        ++at;
    }
    if (at < text.size() && text[at] == '=')
        target.value_at = at + 1;
    else if (target.appends || at != text.size())
        return {};
    return target;
}

// Whether the element a subscript names is the one "$NAME" reads (none: not
// known); an indexed array's subscript is evaluated as arithmetic, with what it assigns.
std::optional<bool> names_first_element(const std::string& name, const std::string& subscript,
                                        ShellValues& values) {
    const Attributes maybe = values.may_have(name);
    if (maybe & attribute::kAssociativeArray) {
        if (!(values.surely_has(name) & attribute::kAssociativeArray)) return std::nullopt;
        return subscript == "0";
    }
    const auto index = evaluate_arithmetic_text(subscript, values);
    if (!index.value || *index.value < 0) return std::nullopt;
    return *index.value == 0;
}

// The word's value after `prefix` bytes of it ("NAME=").
ShellWord value_part(const ShellWord& word, std::size_t prefix) {
    ShellWord part = word;
    part.value = word.value.substr(prefix);
    std::erase_if(part.parameters, [&](const Parameter& p) { return p.at < prefix; });
    for (auto& parameter : part.parameters) parameter.at -= prefix;
    part.tilde = false;
    part.assignment = false;
    return part;
}

// The value "$NAME" reads after NAME=(...) or NAME+=(...): the element that goes in at 0.
VariableCases first_element(const ShellWord& word, const Target& target, const ShellValues& values) {
    const bool associative = values.surely_has(target.name) & attribute::kAssociativeArray;
    if (target.appends) {
        // Appended after the last element: at 0 only where there is none.
        const auto held = values.cases_of(target.name);
        if (!held.unset) return held;
        if (held.unknown || !held.values.empty()) return {.unset = true, .values = {""}, .unknown = true};
    }
    VariableCases first{.unset = true};
    std::optional<std::int64_t> index = 0;
    for (const auto& element : word.elements) {
        if (element.assignment || element.value.starts_with('[')) {
            const auto close = element.value.find("]=");
            if (close == std::string::npos) return {.unset = true, .values = {""}, .unknown = true};
            const std::string key = element.value.substr(1, close - 1);
            if (associative) {
                index = key == "0" ? 0 : 1;
            } else {
                // What the key's arithmetic assigns is not followed here; its number is.
                auto scratch = values.copy_within_bound();
                index = evaluate_arithmetic_text(key, scratch).value;
            }
            const auto at_first = index ? std::optional(*index == 0) : std::nullopt;
            if (index) ++*index;
            const auto cases = values.assigned_cases(value_part(element, close + 2));
            if (at_first == true) first = cases;
            if (!at_first) first = joined(first, cases);
            continue;
        }
        const auto fields = values.field_cases(element);
        if (fields.unknown || fields.fields.size() != 1)
            return {.unset = true, .values = {""}, .unknown = true};
        for (const auto& field : fields.fields.front()) {
            if (index == 0) first = {.values = {field.text}};
            if (!index) first = joined(first, {.values = {field.text}});
            if (index) ++*index;
        }
    }
    return first;
}

// An assignment word once expanded: what it assigns to, and the value (of a
// NAME=(...), the element that goes in at 0).
struct Assignment {
    Target target;
    VariableCases value;
    bool compound = false;
};

// A word a builtin is given: its value, and where bash assigns it (a
// declaration's NAME=value) what it assigns. One not `known` stands for
// whatever fields its word may make.
struct Argument {
    std::string text;
    std::optional<Assignment> assignment;
    bool known = true;
    // Of one not known: the fields of each way its word may expand that the
    // reading knows, and whether there is another.
    std::vector<std::vector<std::string>> ways = {};
    bool other_ways = true;
};

// The assignment word as bash expands it, with what `values` holds; none
// where it is no assignment.
std::optional<Assignment> expanded_assignment(const ShellWord& word, const ShellValues& values) {
    auto target = target_of(word.value);
    if (!is_name(target.name) || target.value_at == std::string::npos) return std::nullopt;
    if (word.compound) {
        auto first = first_element(word, target, values);
        return Assignment{std::move(target), std::move(first), true};
    }
    auto value = values.assigned_cases(value_part(word, target.value_at));
    return Assignment{std::move(target), std::move(value)};
}

// Assigns what the expanded word assigns, its subscript evaluated now.
void assign(const Assignment& assignment, ShellValues& values) {
    const auto& target = assignment.target;
    const bool associative = values.may_have(target.name) & attribute::kAssociativeArray;
    if (assignment.compound) {
        if (!associative) values.add_attributes(target.name, attribute::kIndexedArray);
        return values.assign_cases(target.name, assignment.value);
    }
    std::optional<bool> first = true;
    if (target.subscript) {
        first = names_first_element(target.name, *target.subscript, values);
        if (!associative) values.add_attributes(target.name, attribute::kIndexedArray);
    }
    if (first == false) return;
    if (!first) {
        const auto assigned =
            target.appends ? VariableCases{.values = {""}, .unknown = true} : assignment.value;
        return values.assign_cases(target.name, joined(values.cases_of(target.name), assigned));
    }
    if (target.appends) return values.append(target.name, assignment.value);
    values.assign_cases(target.name, assignment.value);
}

// The words the arguments are once expanded.
std::vector<Argument> arguments_of(std::span<const ShellWord> args, const ShellValues& values,
                                   bool declares) {
    std::vector<Argument> arguments;
    for (const auto& word : args) {
        if (declares && word.assignment) {
            if (auto assignment = expanded_assignment(word, values)) {
                arguments.push_back(
                    {word.value.substr(0, assignment->target.value_at), std::move(assignment)});
                continue;
            }
        }
        auto cases = values.field_cases(word);
        const auto globs = [](const std::vector<WordValue>& fields) {
            return std::ranges::any_of(fields, &WordValue::globs);
        };
        if (!cases.unknown && cases.fields.size() == 1 && !globs(cases.fields.front())) {
            for (auto& field : cases.fields.front()) arguments.push_back({std::move(field.text)});
            continue;
        }
        Argument several{word.value, std::nullopt, false};
        if (std::ranges::none_of(cases.fields, globs)) {
            several.other_ways = cases.unknown;
            for (auto& fields : cases.fields) {
                auto& way = several.ways.emplace_back();
                for (auto& field : fields) way.push_back(std::move(field.text));
            }
        }
        arguments.push_back(std::move(several));
    }
    return arguments;
}

// The option letters given, each with its sign and value, and where the operands start.
struct Options {
    std::vector<std::pair<char, const Letter*>> letters;
    std::vector<std::string> values;  // beside `letters`
    std::size_t operands_at = 0;
    bool unknown = false;  // a word not known stands where an option may

    const std::string* value_of(Does does) const {
        for (std::size_t i = 0; i < letters.size(); ++i)
            if (letters[i].second->does == does) return &values[i];
        return nullptr;
    }
    bool has(Does does, char sign = '-') const {
        return std::ranges::any_of(letters,
                                   [&](const auto& l) { return l.second->does == does && l.first == sign; });
    }
};

// As bash's internal_getopt reads them; none where the builtin fails on them.
std::optional<Options> options_of(const VariableBuiltin& builtin, const std::vector<Argument>& arguments) {
    Options options;
    std::size_t at = 0;
    for (; at < arguments.size(); ++at) {
        const std::string& word = arguments[at].text;
        if (!arguments[at].known) {
            options.unknown = !builtin.letters.empty();
            break;
        }
        if (word == "--" && !arguments[at].assignment) {
            ++at;
            break;
        }
        const bool plus = builtin.takes_plus && word.starts_with('+');
        if (builtin.letters.empty() || word.size() < 2 || arguments[at].assignment ||
            !(word.starts_with('-') || plus))
            break;
        for (std::size_t i = 1; i < word.size(); ++i) {
            const auto letter = std::ranges::find(builtin.letters, word[i], &Letter::letter);
            if (letter == builtin.letters.end()) return std::nullopt;
            std::string value;
            if (letter->takes_value) {
                if (i + 1 < word.size()) {
                    value = word.substr(i + 1);
                } else if (++at < arguments.size()) {
                    // Only some values say where the builtin writes: a prompt or a delimiter does not.
                    if (!arguments[at].known && letter->does != Does::Nothing) options.unknown = true;
                    value = arguments[at].text;
                } else {
                    return std::nullopt;
                }
                i = word.size();
            }
            options.letters.emplace_back(plus ? '+' : '-', &*letter);
            options.values.push_back(std::move(value));
        }
    }
    options.operands_at = at;
    return options;
}

}  // namespace

void follow_assignment(const ShellWord& word, ShellValues& values) {
    if (const auto assignment = expanded_assignment(word, values)) assign(*assignment, values);
}

bool is_variable_builtin(std::string_view builtin) { return row_of(builtin) != nullptr; }

namespace {

// The declarations' operands: NAME, NAME=value.
void declare(const VariableBuiltin& builtin, const Options& options, std::span<const Argument> operands,
             ShellValues& values, BuiltinPlace place) {
    if (options.has(Does::FunctionsOnly) || options.has(Does::Prints)) return;
    Attributes added = builtin.given, removed = 0;
    for (const auto& [sign, letter] : options.letters) {
        if (letter->does != Does::Attribute) continue;
        (sign == '-' ? added : removed) |= letter->attributes;
    }
    if (options.has(Does::Unexports)) removed |= attribute::kExported;
    const bool refers = options.has(Does::Refers), stops_referring = options.has(Does::Refers, '+');
    // A readonly attribute comes once the value is in.
    const Attributes before_value = added & ~attribute::kReadonly;
    // Inside a function a name declared without "-g" is its own, and unset until given a value.
    const bool local = place.in_function && !std::ranges::any_of(options.letters, [](const auto& l) {
                           return l.second->letter == 'g' || l.second->letter == 'I';
                       });
    for (const auto& operand : operands) {
        const auto target = operand.assignment ? operand.assignment->target : target_of(operand.text);
        if (!is_name(target.name)) continue;
        const bool valued = operand.assignment.has_value();
        if (refers) {
            std::optional<std::string> named = "";
            if (valued) {
                const auto& value = operand.assignment->value;
                const bool one = !value.unset && !value.unknown && value.values.size() == 1;
                named = one ? std::optional(value.values.front()) : std::nullopt;
            }
            values.refer(target.name, named);
            continue;
        }
        if (stops_referring) {
            // The variable holds the name it referred to. Where that is not
            // known, it may also be no nameref (as in one branch of an `if`),
            // and keep what it held.
            if (const auto named = values.reference_of(target.name)) {
                values.stop_referring(target.name);
                if (!*named)
                    values.assign_cases(target.name, joined(values.cases_of(target.name), {.unknown = true}));
                else if ((*named)->empty())
                    values.unset(target.name);
                else
                    values.assign(target.name, **named);
            }
        }
        if (local && !valued) values.unset(target.name);
        values.remove_attributes(target.name, removed);
        values.add_attributes(target.name, before_value);
        if (valued) assign(*operand.assignment, values);
        values.add_attributes(target.name, added & attribute::kReadonly);
    }
}

// unset's operands: NAME, NAME[subscript], NAME[@].
void unset(const Options& options, std::span<const Argument> operands, ShellValues& values) {
    if (options.has(Does::FunctionsOnly)) {
        if (options.has(Does::VariablesOnly)) return;
        for (const auto& operand : operands) values.remove_function(operand.text);
        return;
    }
    const bool itself = options.has(Does::NamerefItself);
    for (const auto& operand : operands) {
        const auto target = target_of(operand.text);
        if (!is_name(target.name) || target.value_at != std::string::npos) continue;
        // Where no variable has the name, unset without -v removes a function of it.
        if (!options.has(Does::VariablesOnly) && values.cases_of(target.name).unset)
            values.remove_function(target.name);
        if (itself) {
            values.stop_referring(target.name);
            values.unset(target.name);
            continue;
        }
        if (!target.subscript) {
            values.unset(target.name);
            continue;
        }
        const Attributes maybe = values.may_have(target.name);
        const bool arrays = maybe & (attribute::kIndexedArray | attribute::kAssociativeArray);
        const bool surely_array =
            values.surely_has(target.name) & (attribute::kIndexedArray | attribute::kAssociativeArray);
        std::optional<bool> first;
        if (*target.subscript == "@" || *target.subscript == "*") {
            // The whole array; a variable that is none is no array, and stays.
            if (!arrays) continue;
            first = surely_array ? std::optional(true) : std::nullopt;
        } else {
            first = names_first_element(target.name, *target.subscript, values);
        }
        if (first == true) values.unset(target.name);
        if (!first) values.assign_cases(target.name, joined(values.cases_of(target.name), {.unset = true}));
    }
}

// A value read from input: any text, or none at all where `may_be_unset`.
VariableCases read_value(bool may_be_unset) {
    return {.unset = may_be_unset, .values = {""}, .unknown = true};
}

void read(const VariableBuiltin& builtin, const Options& options, std::span<const Argument> operands,
          ShellValues& values) {
    if (const auto* timeout = options.value_of(Does::Timeout); timeout && *timeout == "0") return;
    if (const auto* array = options.value_of(Does::IntoArray)) {
        values.add_attributes(*array, attribute::kIndexedArray);
        return values.assign_cases(*array, read_value(true));
    }
    if (operands.empty()) return values.assign_cases(std::string(builtin.assigned), read_value(false));
    for (const auto& operand : operands)
        if (is_name(operand.text)) values.assign_cases(operand.text, read_value(false));
}

void read_lines(const VariableBuiltin& builtin, const Options& options, std::span<const Argument> operands,
                ShellValues& values) {
    // The callback is a command of its own, which may do anything.
    if (options.has(Does::Callback)) return values.forget_every_value(true);
    const std::string name = operands.empty() ? std::string(builtin.assigned) : operands.front().text;
    if (!is_name(name)) return;
    values.add_attributes(name, attribute::kIndexedArray);
    const auto* origin = options.value_of(Does::Origin);
    if (!origin || *origin == "0") return values.assign_cases(name, read_value(true));
    // Lines that go in past element 0 leave it.
    if (const auto start = evaluate_arithmetic(*origin, values); start.value && *start.value > 0) return;
    values.assign_cases(name, joined(values.cases_of(name), read_value(true)));
}

// A NAME or NAME[subscript] given what the builtin makes.
void assign_into(const std::string& into, VariableCases cases, ShellValues& values) {
    const auto target = target_of(into);
    if (!is_name(target.name) || target.value_at != std::string::npos) return;
    std::optional<bool> first = true;
    if (target.subscript) first = names_first_element(target.name, *target.subscript, values);
    if (first == false) return;
    if (!first) cases = joined(values.cases_of(target.name), cases);
    values.assign_cases(target.name, cases);
}

// printf -v NAME: the text for each way its words may expand, where the reading knows them all.
void format(const Options& options, std::span<const Argument> operands, ShellValues& values) {
    const auto* into = options.value_of(Does::IntoName);
    if (!into || operands.empty()) return;
    constexpr std::size_t kMaxWays = 16;
    std::vector<std::vector<std::string>> ways(1);
    bool known = values.budget() != nullptr;
    bool other_ways = false;
    for (const auto& operand : operands) {
        if (operand.known) {
            for (auto& way : ways) way.push_back(operand.text);
            continue;
        }
        other_ways = other_ways || operand.other_ways;
        if (operand.ways.empty() || ways.size() * operand.ways.size() > kMaxWays) {
            known = false;
            break;
        }
        std::vector<std::vector<std::string>> next;
        for (const auto& way : ways)
            for (const auto& fields : operand.ways) {
                next.push_back(way);
                next.back().insert(next.back().end(), fields.begin(), fields.end());
            }
        ways = std::move(next);
    }
    // What the ways not known print is not known either; it is empty only
    // where the format prints nothing of its own.
    VariableCases printed{.unknown = other_ways};
    if (other_ways && known) {
        const auto least = operands.front().known
                               ? printed_text("printf", {{operands.front().text}}, *values.budget())
                               : std::nullopt;
        if (!least || least->empty()) printed.values.emplace_back();
    }
    for (const auto& words : ways) {
        const auto text = known ? printed_text("printf", words, *values.budget()) : std::nullopt;
        if (!text) {
            printed = read_value(false);
            break;
        }
        printed = joined(printed, {.values = {*text}});
    }
    assign_into(*into, printed, values);
}

void getopts(std::span<const Argument> operands, ShellValues& values) {
    if (operands.size() < 2) return;
    if (!operands[0].known || !operands[1].known) return values.forget_every_value(false);
    assign_into(operands[1].text, {.unknown = true}, values);
    values.assign_cases("OPTIND", {.unknown = true, .numbers = true});
    values.forget("OPTARG");
}

void arithmetic(std::span<const Argument> operands, ShellValues& values) {
    // let stops at the first expression that fails.
    Evaluation evaluation = Evaluation::Surely;
    for (const auto& operand : operands) {
        if (!operand.known) {
            values.may_hold_numbers();
            evaluation = Evaluation::Maybe;
            continue;
        }
        const auto result = evaluate_arithmetic(operand.text, values, evaluation);
        if (result.failed && evaluation == Evaluation::Surely) return;
        if (!result.value) evaluation = Evaluation::Maybe;
    }
}

// What a builtin whose words are not known may have done.
void may_have_done_anything(const VariableBuiltin& builtin, ShellValues& values) {
    if (builtin.operands == Operands::Arithmetic) return values.may_hold_numbers();
    values.forget_every_value(builtin.operands == Operands::Declarations);
}

}  // namespace

bool follow_variable_builtin(std::string_view name, std::span<const ShellWord> args, const ShellValues& words,
                             ShellValues& values, BuiltinPlace place) {
    const auto* builtin = row_of(name);
    if (!builtin) return false;
    if (builtin->only_in_function && !place.in_function) return true;
    const auto arguments = arguments_of(args, words, builtin->operands == Operands::Declarations);
    const auto options = options_of(*builtin, arguments);
    if (!options) return true;
    const std::span<const Argument> operands(
        arguments.begin() + static_cast<std::ptrdiff_t>(options->operands_at), arguments.end());
    // A word not known may be an option or a name the builtin assigns, but
    // for the texts printf formats and the expressions let evaluates.
    const bool names_known =
        builtin->operands == Operands::Format || builtin->operands == Operands::Arithmetic ||
        builtin->operands == Operands::Getopts || builtin->operands == Operands::Ignored ||
        std::ranges::all_of(operands, &Argument::known);
    if (options->unknown || !names_known) {
        may_have_done_anything(*builtin, values);
        return true;
    }
    switch (builtin->operands) {
        case Operands::Declarations:
            declare(*builtin, *options, operands, values, place);
            break;
        case Operands::Unset:
            unset(*options, operands, values);
            break;
        case Operands::Read:
            read(*builtin, *options, operands, values);
            break;
        case Operands::Array:
            read_lines(*builtin, *options, operands, values);
            break;
        case Operands::Format:
            format(*options, operands, values);
            break;
        case Operands::Getopts:
            getopts(operands, values);
            break;
        case Operands::Arithmetic:
            arithmetic(operands, values);
            break;
        case Operands::Ignored:
            if (const auto* into = options->value_of(Does::IntoName))
                assign_into(*into, {.unset = true, .unknown = true, .numbers = true}, values);
            break;
    }
    return true;
}

}  // namespace engine::terminal::permissions
