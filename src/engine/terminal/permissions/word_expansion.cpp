// How ShellValues expands a word: its own text, "~", and each parameter as
// its form takes the variable's value, its word, or nothing. Where the line
// gave a variable a value the reading cannot know, the word expands in every
// way the variable's state allows (unset, empty, holding a value not known),
// each way keeping the state it took, so a variable named twice in a word
// takes the same state both times.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/terminal/permissions/shell_values.hpp"

namespace engine::terminal::permissions {
namespace {

// The ways one word may expand that the reading follows; past them it is not
// read to its end.
constexpr std::size_t kMaxWays = 64;
// What keeping one more way costs beyond the bytes it holds.
constexpr std::size_t kWayUnits = 32;

// "${NAME:offset:length}" of an ASCII value (bash counts characters); none
// where bash fails (a length that ends before the offset).
std::optional<std::string_view> substring(std::string_view value, const Parameter& parameter) {
    if (std::ranges::any_of(value, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::nullopt;
    const auto size = static_cast<std::int64_t>(value.size());
    const auto from = parameter.offset < 0 ? size + parameter.offset : parameter.offset;
    if (from < 0 || from > size) return std::string_view{};
    auto to = size;
    if (parameter.length)
        to = *parameter.length < 0 ? size + *parameter.length : std::min(size, from + *parameter.length);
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
    if (form.empty()) return unset ? Takes::Unknown : Takes::Value;
    const char op = form.back();
    if (form == ":" || op == '%' || op == '#') return Takes::Value;
    // With ":" an empty value counts as unset.
    const bool counts_as_set = !unset && !(empty && form.size() == 2 && form.front() == ':');
    if (op == '+') return counts_as_set ? Takes::Word : Takes::Nothing;
    if (op == '?') return counts_as_set ? Takes::Value : Takes::NoRun;
    return counts_as_set ? Takes::Value : Takes::Word;
}

}  // namespace

void ShellValues::extend(Expansion& way, Segment segment) {
    if (segment.kind == Segment::Kind::Own && segment.text.empty()) return;
    if (!way.segments.empty() && way.segments.back().kind == segment.kind) {
        way.segments.back().text += segment.text;
        return;
    }
    way.segments.push_back(std::move(segment));
}

std::vector<ShellValues::Expansion> ShellValues::expansions(const ShellWord& word, bool& unknown) const {
    // Each word looks at the stop, so that a line of many words ends soon after one.
    if (word.opaque || (word.spelled && !quotes_as_spelled_) || (budget_ && budget_->stopped())) {
        unknown = true;
        return {};
    }
    std::vector<Expansion> ways(1);
    std::size_t from = 0;
    if (word.tilde) {
        if (!home_ || !pays_for(home_->size(), 1)) {
            unknown = true;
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
                                bool& unknown) const {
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
        unknown = true;
        ways.clear();
        return;
    }
}

void ShellValues::expand_parameter(const Parameter& parameter, std::vector<Expansion>& ways,
                                   bool& unknown) const {
    std::optional<std::string_view> value;
    const std::vector<std::string>* alternatives = nullptr;
    const States states = states_of(parameter.name, value, alternatives);
    // A variable whose value the line computed takes, in each way, the states that way left it.
    const bool computed = (states & kHeld) && !value;
    const std::string name = computed ? referred(parameter.name).value_or(parameter.name) : std::string();
    const auto quoted = parameter.quoted ? Segment::Kind::Quoted : Segment::Kind::Unquoted;
    // The value the variable holds in one state, where known.
    auto held_in = [&](States state) -> std::optional<std::string_view> {
        if (state == kUnset || state == kEmpty) return std::string_view();
        if (state == kHeld) return value;
        return (*alternatives)[std::countr_zero(state) - kFirstAlternative];
    };
    // What the parameter takes in one state: the text it stands for, or none.
    auto text_in = [&](States state, Takes taken) -> std::optional<std::string> {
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
        for (States rest = possible; rest != 0; rest &= rest - 1) {
            const States state = rest & -rest;
            const auto held = held_in(state);
            auto taken = takes(parameter.form, state == kUnset, held && held->empty());
            auto text = text_in(state, taken);
            if (taken != Takes::Word && taken != Takes::NoRun && !text) taken = Takes::Unknown;
            const auto same = std::ranges::find_if(
                results, [&](const Result& r) { return r.taken == taken && r.text == text; });
            if (same != results.end())
                same->states |= state;
            else
                results.push_back({state, taken, std::move(text)});
        }
        for (auto& result : results) {
            if (result.taken == Takes::NoRun) continue;
            if (result.taken == Takes::Unknown) {
                unknown = true;
                continue;
            }
            // Each way taken is a copy, paid for.
            std::size_t bytes = kWayUnits;
            for (const auto& segment : way.segments) bytes += segment.text.size();
            if (budget_ && !budget_->charge(bytes)) {
                unknown = true;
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
        if (next.size() > kMaxWays) {
            if (budget_) budget_->cut_short("a word that may expand in more ways than the reading follows");
            unknown = true;
            next.clear();
            break;
        }
    }
    ways = std::move(next);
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
    States to_word = 0;
    for (States rest = states; rest != 0; rest &= rest - 1) {
        const States state = rest & -rest;
        const bool empty =
            state == kEmpty || (state >= (States{1} << kFirstAlternative) &&
                                (*alternatives)[std::countr_zero(state) - kFirstAlternative].empty());
        if (takes(parameter.form, state == kUnset, empty) == Takes::Word) to_word |= state;
    }
    if (!to_word) return;
    // The word is expanded, and assigned, in some states the variable may be in, or in all.
    const bool surely = surely_reached && to_word == states;
    auto assigned = op == '=' ? assigned_value(parameter.pieces) : std::nullopt;
    for (const auto& piece : parameter.pieces)
        if (piece.kind == WordPiece::Kind::Parameter) take_assigned_default(*piece.parameter, surely);
    if (op != '=') return;
    const auto name = referred(parameter.name);
    if (surely || !assigned || !name) return assign(parameter.name, std::move(assigned));
    // Where it may not assign, the variable holds what it held, or the word.
    const auto held_before = value ? std::optional<std::string>(*value) : std::nullopt;
    if (!unknown_values_.contains(*name)) assign(*name, std::nullopt);
    if (held_before) may_also_hold(*name, *held_before);
    may_also_hold(*name, *assigned);
}

std::optional<std::string> ShellValues::assigned_value(const std::vector<WordPiece>& pieces) const {
    bool unknown = false;
    std::vector<Expansion> ways(1);
    expand_pieces(pieces, ways, unknown);
    std::optional<std::string> value;
    for (const auto& way : ways) {
        std::string text;
        for (const auto& segment : way.segments) text += segment.text;
        if (value && *value != text) return std::nullopt;
        value = std::move(text);
    }
    return unknown ? std::nullopt : value;
}

}  // namespace engine::terminal::permissions
