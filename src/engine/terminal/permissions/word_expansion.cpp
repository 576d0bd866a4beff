// How ShellValues expands a word: its own text, "~", and each parameter as
// its form takes the variable's value, its word, or nothing. Where the line
// gave a variable a value the reading cannot know, the word expands in every
// way the variable's state allows (unset, empty, holding a value not known),
// each way keeping the state it took, so a variable named twice in a word
// takes the same state both times. A word that reads again a variable its own
// "${NAME:=word}" assigned is not known.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/terminal/permissions/shell_arithmetic.hpp"
#include "engine/terminal/permissions/shell_values.hpp"

namespace engine::terminal::permissions {
namespace {

// The ways one word may expand that a reading with no budget follows; past
// them the word is not known. A bounded reading follows as many as it pays for.
constexpr std::size_t kMaxWays = 64;
// What keeping one more way costs beyond the bytes it holds.
constexpr std::size_t kWayUnits = 32;

// "${NAME:offset:length}" of an ASCII value (bash counts characters); none
// where bash fails (a length that ends before the offset).
std::optional<std::string_view> substring(std::string_view value, const Parameter& parameter) {
    if (std::ranges::any_of(value, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::nullopt;
    const auto size = static_cast<std::int64_t>(value.size());
    // Counted from the end where negative; past either end, nothing.
    const std::int64_t offset = parameter.offset;
    if (offset < -size || offset > size) return std::string_view{};
    const auto from = offset < 0 ? size + offset : offset;
    auto to = size;
    if (parameter.length) {
        const std::int64_t length = *parameter.length;
        if (length < 0) {
            if (length < -size) return std::nullopt;
            to = size + length;
        } else {
            to = length > size - from ? size : from + length;
        }
    }
    if (to < from) return std::nullopt;
    return value.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// "${NAME%word}" and its kin, the word matching only itself.
std::string_view trimmed(std::string_view value, const Parameter& parameter) {
    const std::string_view word = parameter.word ? *parameter.word : std::string_view{};
    if (parameter.form.starts_with('%')) {
        if (value.ends_with(word)) value.remove_suffix(word.size());
    } else if (value.starts_with(word)) {
        value.remove_prefix(word.size());
    }
    return value;
}

// What a parameter's form takes in one state of its variable: the value (of
// "$NAME", "-", "=", "?", and cut or taken a part of by "%", "#" and ":";
// where the variable is unset, of "" for these last), the word, nothing, no
// run of the command at all ("?"), or what is not known.
enum class Takes { Value, Word, Nothing, NoRun, Unknown };

Takes takes(std::string_view form, bool unset, bool empty) {
    if (form.empty()) return Takes::Value;
    const char op = form.back();
    if (form == ":" || op == '%' || op == '#') return Takes::Value;
    // With ":" an empty value counts as unset.
    const bool counts_as_set = !unset && !(empty && form.size() == 2 && form.front() == ':');
    if (op == '+') return counts_as_set ? Takes::Word : Takes::Nothing;
    if (op == '?') return counts_as_set ? Takes::Value : Takes::NoRun;
    return counts_as_set ? Takes::Value : Takes::Word;
}

// The parameters of a word in the order bash expands them, each with where
// the parameters of its own word end in that order.
struct Expanded {
    const Parameter* parameter;
    std::size_t word_end;
};
void in_expansion_order(const Parameter& parameter, std::vector<Expanded>& order) {
    const std::size_t at = order.size();
    order.push_back({&parameter, 0});
    for (const auto& piece : parameter.pieces)
        if (piece.kind == WordPiece::Kind::Parameter) in_expansion_order(*piece.parameter, order);
    order[at].word_end = order.size();
}

// Whether a "${NAME=word}" (or ":=") among the parameters assigns a variable
// that one expanded after it reads: bash expands that one with the value
// assigned, which the ways of the word do not follow. `variable_of` names
// the variable a parameter reads (past namerefs; none where not known).
template <class VariableOf>
bool reads_what_it_assigned(const std::vector<Expanded>& order, const VariableOf& variable_of) {
    // Where each variable is last read, and where any, and one not known, is.
    std::unordered_map<std::string, std::size_t> last_read;
    std::optional<std::size_t> last_any, last_unknown;
    std::vector<std::optional<std::string>> variables;
    for (std::size_t i = 0; i < order.size(); ++i) {
        variables.push_back(order[i].parameter->form == "((" ? std::nullopt
                                                              : variable_of(order[i].parameter->name));
        if (order[i].parameter->form == "((") continue;
        last_any = i;
        if (variables.back())
            last_read[*variables.back()] = i;
        else
            last_unknown = i;
    }
    const auto after = [](std::optional<std::size_t> at, std::size_t end) { return at && *at >= end; };
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!order[i].parameter->form.ends_with('=')) continue;
        const auto end = order[i].word_end;
        if (after(last_unknown, end) || (!variables[i] && after(last_any, end))) return true;
        if (const auto found = variables[i] ? last_read.find(*variables[i]) : last_read.end();
            found != last_read.end() && found->second >= end)
            return true;
    }
    return false;
}

}  // namespace

bool ShellValues::reads_what_it_assigned(const std::vector<const Parameter*>& parameters) const {
    std::vector<Expanded> order;
    for (const auto* parameter : parameters) in_expansion_order(*parameter, order);
    if (std::ranges::none_of(order, [](const Expanded& e) { return e.parameter->form.ends_with('='); }))
        return false;
    return permissions::reads_what_it_assigned(order, [&](const std::string& name) { return referred(name); });
}

void ShellValues::extend(Expansion& way, Segment segment) {
    if (segment.kind == Segment::Kind::Own && segment.text.empty()) return;
    if (!way.segments.empty() && way.segments.back().kind == segment.kind) {
        way.segments.back().text += segment.text;
        return;
    }
    way.segments.push_back(std::move(segment));
}

std::vector<ShellValues::Expansion> ShellValues::expansions(const ShellWord& word, Unknown& unknown) const {
    // Each word looks at the stop, so that a line of many words ends soon after one.
    if (word.opaque || (word.spelled && !quotes_as_spelled_) || (budget_ && budget_->stopped())) {
        unknown.note(true);
        return {};
    }
    // Where one arithmetic expansion of the word assigns, the next ones see
    // what it assigned: the word is not known.
    const auto arithmetic = std::ranges::count(word.parameters, "((", &Parameter::form);
    if (arithmetic > 1 && std::ranges::any_of(word.arithmetic, [](const std::string& text) {
            return text.find('=') != std::string::npos || text.find("++") != std::string::npos ||
                   text.find("--") != std::string::npos;
        })) {
        unknown.note(false);
        return {};
    }
    // So where a default the word assigns is read again in it.
    if (assigns_default(word)) {
        std::vector<const Parameter*> parameters;
        for (const auto& parameter : word.parameters) parameters.push_back(&parameter);
        if (reads_what_it_assigned(parameters)) {
            unknown.note(true);
            return {};
        }
    }
    std::vector<Expansion> ways(1);
    std::size_t from = 0;
    if (word.tilde) {
        if (!home_ || !pays_for(home_->size(), 1)) {
            unknown.note(false);
            return {};
        }
        extend(ways.front(), {*home_, Segment::Kind::Quoted});
        from = 1;
    }
    const std::string_view value = word.value;
    for (const auto& parameter : word.parameters) {
        for (auto& way : ways)
            extend(way, {std::string(value.substr(from, parameter.at - from)), Segment::Kind::Own});
        expand_parameter(parameter, ways, unknown);
        if (ways.empty()) return {};
        from = parameter.at + parameter.size;
    }
    for (auto& way : ways) extend(way, {std::string(value.substr(from)), Segment::Kind::Own});
    return ways;
}

void ShellValues::expand_pieces(const std::vector<WordPiece>& pieces, std::vector<Expansion>& ways,
                                Unknown& unknown) const {
    for (const auto& piece : pieces) {
        switch (piece.kind) {
            case WordPiece::Kind::Text:
                if (piece.spelled && !quotes_as_spelled_) break;
                for (auto& way : ways)
                    extend(way, {piece.text, piece.split ? Segment::Kind::Unquoted : Segment::Kind::Quoted});
                continue;
            case WordPiece::Kind::Home:
                if (!home_ || !pays_for(home_->size(), 1)) break;
                for (auto& way : ways) extend(way, {*home_, Segment::Kind::Quoted});
                continue;
            case WordPiece::Kind::Parameter:
                expand_parameter(*piece.parameter, ways, unknown);
                if (ways.empty()) return;
                continue;
            case WordPiece::Kind::Unfollowed:
                if (budget_)
                    budget_->cut_short("expansions nested in each other deeper than the reading follows");
                break;
            case WordPiece::Kind::Unknown:
                break;
        }
        // Every way goes through this piece, whose value is not known.
        unknown.note(piece.kind != WordPiece::Kind::Home);
        ways.clear();
        return;
    }
}

void ShellValues::expand_parameter(const Parameter& parameter, std::vector<Expansion>& ways,
                                   Unknown& unknown) const {
    if (parameter.form == "((") return expand_arithmetic(parameter, ways, unknown);
    std::optional<std::string_view> value;
    const std::vector<std::string>* alternatives = nullptr;
    const States states = states_of(parameter.name, value, alternatives);
    // A variable whose value the line computed takes, in each way, the states that way left it.
    const bool computed =
        states.size() > 1 || ((states.contains(kHeld) || states.contains(kNumber)) && !value);
    // A part a form cuts from a value may be empty where the value is not
    // (but its start, of some length).
    const bool keeps_start =
        parameter.form == ":" && parameter.offset == 0 && parameter.length.value_or(1) > 0;
    const bool cuts = (parameter.form == ":" && !keeps_start) || parameter.form.starts_with('%') ||
                      parameter.form.starts_with('#');
    const std::string name = computed ? referred(parameter.name).value_or(parameter.name) : std::string();
    const auto quoted = parameter.quoted ? Segment::Kind::Quoted : Segment::Kind::Unquoted;
    // The value the variable holds in one state, where known.
    auto held_in = [&](std::size_t state) -> std::optional<std::string_view> {
        if (state == kUnset || state == kEmpty) return std::string_view();
        if (state == kHeld) return value;
        if (state == kNumber) return std::nullopt;
        return (*alternatives)[state - kFirstAlternative];
    };
    // What the parameter takes in one state: the text it stands for, or none.
    auto text_in = [&](std::size_t state, Takes taken) -> std::optional<std::string> {
        if (taken == Takes::Nothing) return std::string();
        if (taken != Takes::Value) return std::nullopt;
        const auto held = held_in(state);
        if (!held) return std::nullopt;
        const std::string_view whole = *held;
        std::optional<std::string_view> part = whole;
        if (parameter.form == ":")
            part = substring(whole, parameter);
        else if (parameter.form.starts_with('%') || parameter.form.starts_with('#'))
            part = trimmed(whole, parameter);
        if (!part || !pays_for(part->size(), parameter.size)) return std::nullopt;
        return std::string(*part);
    };
    std::vector<Expansion> next;
    for (auto& way : ways) {
        States possible = states;
        auto assumed = std::ranges::find(way.assumed, name, &std::pair<std::string, States>::first);
        if (computed && assumed != way.assumed.end()) possible = assumed->second;
        // The states that take the same, together.
        struct Result {
            States states;
            Takes taken;
            std::optional<std::string> text;
        };
        std::vector<Result> results;
        std::map<std::pair<Takes, std::optional<std::string>>, std::size_t> result_at;
        possible.for_each([&](std::size_t state) {
            const auto held = held_in(state);
            auto taken = takes(parameter.form, state == kUnset, held && held->empty());
            auto text = text_in(state, taken);
            if (taken != Takes::Word && taken != Takes::NoRun && !text) taken = Takes::Unknown;
            const auto [same, added] = result_at.try_emplace({taken, text}, results.size());
            if (added)
                results.push_back({States::of(state), taken, std::move(text)});
            else
                results[same->second].states.insert(state);
        });
        for (auto& result : results) {
            if (result.taken == Takes::NoRun) continue;
            if (result.taken == Takes::Unknown) {
                unknown.note(cuts || result.states.contains(kUnset) || result.states.contains(kEmpty));
                continue;
            }
            // Each way taken is a copy, paid for.
            std::size_t bytes = kWayUnits;
            for (const auto& segment : way.segments) bytes += segment.text.size();
            if (budget_ && !budget_->charge(bytes)) {
                unknown.note(true);
                next.clear();
                break;
            }
            Expansion taken = way;
            if (computed) {
                if (assumed != way.assumed.end())
                    std::ranges::find(taken.assumed, name, &std::pair<std::string, States>::first)->second =
                        result.states;
                else
                    taken.assumed.emplace_back(name, result.states);
            }
            if (result.taken != Takes::Word) {
                extend(taken, {std::move(*result.text), quoted});
                next.push_back(std::move(taken));
                continue;
            }
            std::vector<Expansion> worded{std::move(taken)};
            expand_pieces(parameter.pieces, worded, unknown);
            std::ranges::move(worded, std::back_inserter(next));
        }
        if (!budget_ && next.size() > kMaxWays) {
            unknown.note(true);
            next.clear();
            break;
        }
    }
    ways = std::move(next);
}

void ShellValues::expand_arithmetic(const Parameter& parameter, std::vector<Expansion>& ways,
                                    Unknown& unknown) const {
    // Its number, as bash evaluates it here; what it assigns is taken where
    // the command runs (command_effects.hpp), so it is evaluated apart.
    auto apart = copy_within_bound();
    const auto number = evaluate_arithmetic_text(*parameter.word, apart).value;
    if (!number) {
        unknown.note(false);
        ways.clear();
        return;
    }
    const auto kind = parameter.quoted ? Segment::Kind::Quoted : Segment::Kind::Unquoted;
    for (auto& way : ways) extend(way, {std::to_string(*number), kind});
}

void ShellValues::take_assigned_defaults(const ShellWord& word) {
    if (word.opaque) return;
    for (const auto& parameter : word.parameters) take_assigned_default(parameter, true);
}

void ShellValues::take_assigned_default(const Parameter& parameter, bool surely_reached) {
    const char op = parameter.form.empty() ? '\0' : parameter.form.back();
    if (op != '-' && op != '=' && op != '+') return;
    std::optional<std::string_view> value;
    const std::vector<std::string>* alternatives = nullptr;
    const States states = states_of(parameter.name, value, alternatives);
    States to_word;
    states.for_each([&](std::size_t state) {
        const bool empty = state == kEmpty ||
                           (state >= kFirstAlternative && (*alternatives)[state - kFirstAlternative].empty());
        if (takes(parameter.form, state == kUnset, empty) == Takes::Word) to_word.insert(state);
    });
    if (to_word.empty()) return;
    // The word is expanded, and assigned, in some states the variable may be in, or in all.
    const bool surely = surely_reached && to_word == states;
    const auto assigned = op == '=' ? assigned_cases(parameter.pieces) : VariableCases{};
    // Where it may not assign, the variable holds what it held: taken now,
    // as the word's own defaults may assign the variable and free what
    // `value` and `alternatives` show of it.
    const auto kept = op != '=' ? VariableCases{}
                      : surely_reached ? cases_in(states.without(to_word), value, alternatives)
                                       : cases_in(states, value, alternatives);
    for (const auto& piece : parameter.pieces)
        if (piece.kind == WordPiece::Kind::Parameter) take_assigned_default(*piece.parameter, surely);
    if (op != '=') return;
    write(parameter.name, surely ? assigned : joined(kept, assigned));
}

VariableCases ShellValues::assigned_cases(const ShellWord& word) const {
    Unknown unknown;
    auto ways = expansions(word, unknown);
    return cases_of_ways(ways, unknown);
}

VariableCases ShellValues::assigned_cases(const std::vector<WordPiece>& pieces) const {
    Unknown unknown;
    std::vector<const Parameter*> parameters;
    for (const auto& piece : pieces)
        if (piece.kind == WordPiece::Kind::Parameter) parameters.push_back(piece.parameter.get());
    if (reads_what_it_assigned(parameters)) return {.values = {""}, .unknown = true};
    std::vector<Expansion> ways(1);
    expand_pieces(pieces, ways, unknown);
    return cases_of_ways(ways, unknown);
}

VariableCases ShellValues::cases_of_ways(const std::vector<Expansion>& ways, const Unknown& unknown) {
    VariableCases cases{.unknown = unknown.some};
    if (unknown.may_be_empty) cases.values.emplace_back();
    for (const auto& way : ways) {
        std::string text;
        for (const auto& segment : way.segments) text += segment.text;
        cases.values.push_back(std::move(text));
    }
    cases.values = distinct(std::move(cases.values));
    return cases;
}

}  // namespace engine::terminal::permissions
