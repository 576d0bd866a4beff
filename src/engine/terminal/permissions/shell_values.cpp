/*
 * Models what each bash variable may hold at a point in a command line, so words can be expanded
 * without running them. Exact values sit in a name-to-value map, while a variable with several
 * possible values keeps a set of states plus a list of alternative strings; attributes are a pair
 * of masks, surely on and maybe on. Branches are merged with may_instead_hold and loops with
 * may_have_repeated, and function calls, unset, namerefs and a new shell each widen or reset the
 * cases. Writes go through write and set_cases, which keep held_bytes_ in step and charge the
 * optional budget. Words become values or fields from the ways expansions returns, split by
 * FieldSplitter.
 */
#include "engine/terminal/permissions/shell_values.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "engine/terminal/permissions/shell_arithmetic.hpp"
#include "engine/terminal/permissions/shell_names.hpp"

namespace engine::terminal::permissions {
namespace {

// Variables bash sets or changes itself, whatever the environment says.
bool set_by_the_shell(std::string_view name) {
    // Names are caught by the BASH prefix too, so BASHOPTS and BASHPID count here; the constructor
    // stores none of these names from the environment.
    constexpr std::array<std::string_view, 5> kNames = {"PWD", "OLDPWD", "SHLVL", "_", "IFS"};
    return name.starts_with("BASH") || std::ranges::find(kNames, name) != kNames.end();
}

// Variables bash may give a value when the environment gives none: missing
// from the environment, they are not known to be unset.
bool bash_may_set(std::string_view name) {
    // A name listed here, or one set_by_the_shell takes, or $0, or one with the COMP_, READLINE_
    // or HIST prefix, is never taken as surely unset: states_held reports any state for it when
    // nothing is held, and set_cases keeps an unset case for it instead of dropping the entry.
    constexpr auto kNames = std::to_array<std::string_view>(
        {"COLUMNS",   "DIRSTACK",  "EPOCHREALTIME", "EPOCHSECONDS", "EUID",   "FUNCNAME",
         "GROUPS",    "HOSTNAME",  "HOSTTYPE",      "LINENO",       "LINES",  "MACHTYPE",
         "MAILCHECK", "OPTERR",    "OPTIND",        "OSTYPE",       "PATH",   "PIPESTATUS",
         "PPID",      "PS1",       "PS2",           "PS4",          "RANDOM", "SECONDS",
         "SHELL",     "SHELLOPTS", "SRANDOM",       "TERM",         "UID"});
    return set_by_the_shell(name) || name == "0" || name.starts_with("COMP_") ||
           name.starts_with("READLINE_") || name.starts_with("HIST") ||
           std::ranges::find(kNames, name) != kNames.end();
}

// What a parameter may stand for without paying the budget: a usual path.
constexpr std::size_t kFreeValueBytes = 256;
// What keeping one case of a variable costs beside its bytes.
constexpr std::size_t kCaseUnits = 32;

// The size held_bytes_ adds and takes away for a variable or nameref counts only name and value,
// e.g. PATH=/usr/bin costs 4 + 8 = 12.
std::size_t entry_bytes(std::string_view name, std::string_view value) { return name.size() + value.size(); }

// Any of these in an unquoted value makes changes_unquoted report a change, since the value may
// then be a pattern.
constexpr std::string_view kPatternCharacters = "*?[";
// The separators bash splits with where IFS is unset, and the blanks among any.
constexpr std::string_view kDefaultSeparators = " \t\n";

// bash follows a chain of namerefs no longer than this.
constexpr int kMaxReferenceHops = 8;

// Splits the words' text into fields as bash does with the separators IFS
// holds: unquoted values split, quoted text and the word's own text never.
class FieldSplitter {
public:
    // globs tells whether the word as written already holds a pattern; each field starts with that
    // flag, and add_split can only turn it on.
    FieldSplitter(std::string_view separators, bool globs) : separators_(separators), globs_(globs) {
        field_.globs = globs;
    }

    // Own and quoted text join the current field unsplit; even_empty lets an empty quoted part, as
    // in "", still start a field so that finish emits it. Clearing ended_by_blank_ makes a
    // non-blank separator after this text end the field.
    void add_kept(std::string_view text, bool even_empty) {
        if (text.empty() && !even_empty) return;
        field_.text += text;
        started_ = true;
        ended_by_blank_ = false;
    }
    // Only space, tab and newline that IFS holds act as blanks. With IFS ":" the value "a::b"
    // gives "a", "" and "b": the second ':' finds no field started and no blank before it, so it
    // ends an empty field. With IFS " :" the value "a : b" gives "a" and "b", as the ':' follows a
    // blank.
    void add_split(std::string_view value) {
        for (char c : value) {
            if (separators_.find(c) == std::string_view::npos) {
                field_.text += c;
                // A "[" is a pattern only with a "]" after it that closes it.
                field_.globs = field_.globs || c == '*' || c == '?' || (c == ']' && bracket_open_);
                // bracket_open_ lasts across calls until the field ends, so "[" from one value and
                // "]" from a later one still mark a pattern; "a]" alone does not.
                bracket_open_ = bracket_open_ || c == '[';
                started_ = true;
                ended_by_blank_ = false;
            } else if (kDefaultSeparators.find(c) != std::string_view::npos) {
                // A run of blanks ends a field, and joins a separator next to it.
                if (started_) {
                    end_field();
                    ended_by_blank_ = true;
                }
            } else {
                // Any other separator ends a field, an empty one too.
                if (started_ || !ended_by_blank_) end_field();
                ended_by_blank_ = false;
            }
        }
    }
    // The fields; a word that was quoted somewhere makes one even when empty.
    std::vector<WordValue> finish(bool quoted) {
        // An open field is emitted; a word quoted somewhere whose text came out empty, as "" or
        // "$x" with x empty, yields one empty field, while an unquoted empty expansion yields
        // none.
        if (started_ || (quoted && fields_.empty())) end_field();
        return std::move(fields_);
    }

private:
    void end_field() {
        // The finished field is handed out and a fresh one starts with the word's own glob flag.
        fields_.push_back(std::exchange(field_, WordValue{.globs = globs_}));
        started_ = false;
        bracket_open_ = false;
    }

    // A view: the string it refers to must outlive the splitter, as splits_at does in fields_of.
    std::string_view separators_;
    bool globs_;
    WordValue field_;
    std::vector<WordValue> fields_;
    bool started_ = false;
    // Set right after a blank ended a field, so one non-blank separator next to it does not add an
    // empty field.
    bool ended_by_blank_ = false;
    bool bracket_open_ = false;
};

}  // namespace

// Entries with no '=' are skipped, and a name given twice keeps its last value, as set_variable
// replaces it. Each stored variable is marked surely and maybe exported.
ShellValues::ShellValues(const std::vector<std::string>& environment, std::optional<std::string> home)
    : home_(std::move(home)) {
    for (const auto& entry : environment) {
        const auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        // bash turns on the options BASHOPTS names as it starts.
        if (entry.starts_with("BASHOPTS=") && entry.find("lastpipe", eq) != std::string::npos)
            lastpipe_may_be_on_ = true;
        // Any value of POSIXLY_CORRECT counts, even an empty one.
        if (entry.starts_with("POSIXLY_CORRECT=")) posix_may_be_on_ = true;
        // Shell-set names are skipped only after the flag checks, so BASHOPTS still informs
        // lastpipe_may_be_on_ without being stored.
        if (set_by_the_shell(std::string_view(entry).substr(0, eq))) continue;
        set_variable(entry.substr(0, eq), entry.substr(eq + 1));
        attributes_.insert_or_assign(entry.substr(0, eq),
                                     Attributed{attribute::kExported, attribute::kExported});
    }
    // What the environment holds is counted here, so copy_bytes charges a copy only for what was
    // added since.
    environment_bytes_ = held_bytes_;
}

// Replaces or removes an exact value and keeps held_bytes_ in step; it touches only variables_, so
// callers wanting the slot emptied of stored cases too use drop_cases.
void ShellValues::set_variable(const std::string& name, std::optional<std::string> value) {
    if (const auto found = variables_.find(name); found != variables_.end()) {
        held_bytes_ -= entry_bytes(found->first, found->second);
        variables_.erase(found);
    }
    if (!value) return;
    held_bytes_ += entry_bytes(name, *value);
    variables_.emplace(name, std::move(*value));
}

// OLDPWD always, and PWD until it is assigned, come from the folder model instead of variables_: a
// value only where exactly one folder is possible and it is not unknown.
std::optional<std::string_view> ShellValues::variable(std::string_view name) const {
    if (name == "OLDPWD")
        return previous_ && previous_->folders.size() == 1 && !previous_->unknown
                   ? std::optional<std::string_view>(previous_->folders.front())
                   : std::nullopt;
    if (name == "PWD" && !pwd_assigned_)
        return folders_.size() == 1 && !folder_unknown_ ? std::optional<std::string_view>(folders_.front())
                                                          : std::nullopt;
    const auto found = variables_.find(name);
    return found == variables_.end() ? std::nullopt : std::optional<std::string_view>(found->second);
}

// A value up to max(256, written_bytes) bytes is free and only the excess is charged: a 1000-byte
// value from a 100-byte word charges 744, one from a 2000-byte word nothing. With no budget every
// value is paid for.
bool ShellValues::pays_for(std::size_t value_bytes, std::size_t written_bytes) const {
    const auto free = std::max(kFreeValueBytes, written_bytes);
    return !budget_ || value_bytes <= free || budget_->charge(value_bytes - free);
}

std::size_t ShellValues::copy_bytes() const {
    // The min keeps the subtraction from wrapping when removals have dropped held_bytes_ below
    // what the environment held.
    return held_bytes_ - std::min(held_bytes_, environment_bytes_) + folder_bytes();
}

// A default ShellValues that keeps only the budget, used where the budget refuses a copy or a
// merge.
ShellValues ShellValues::nothing_known() const {
    ShellValues nothing;
    nothing.budget_ = budget_;
    return nothing;
}

ShellValues ShellValues::copy_within_bound() const {
    // Callers get an exact copy only when the budget can charge copy_bytes; otherwise they get
    // nothing_known.
    if (!budget_ || budget_->charge(copy_bytes())) return *this;
    return nothing_known();
}

// Keeps the first of equal strings, values before more, in order: {a, b, a} with {b, c} gives {a,
// b, c}. Values are moved from, more are copied.
std::vector<std::string> distinct(std::vector<std::string> values, const std::vector<std::string>& more) {
    std::vector<std::string> kept;
    // Reserved, so the views of the kept values stay valid.
    kept.reserve(values.size() + more.size());
    // Views into kept, valid only because kept never reallocates after the reserve.
    std::unordered_set<std::string_view> seen;
    const auto keep = [&]<class Value>(Value&& value) {
        if (seen.contains(value)) return;
        kept.push_back(std::forward<Value>(value));
        seen.insert(kept.back());
    };
    for (auto& value : values) keep(std::move(value));
    for (const auto& value : more) keep(value);
    return kept;
}

VariableCases joined(VariableCases cases, const VariableCases& other) {
    // Numbers only where every value not known is one.
    cases.numbers = (cases.numbers || !cases.unknown) && (other.numbers || !other.unknown);
    cases.unknown = cases.unknown || other.unknown;
    // numbers is kept only beside an unknown case, since it says what the unknown values are.
    cases.numbers = cases.numbers && cases.unknown;
    cases.unset = cases.unset || other.unset;
    cases.values = distinct(std::move(cases.values), other.values);
    return cases;
}

// Takes copies so the sort ignores value order without touching the caller's cases.
bool same_cases(VariableCases a, VariableCases b) {
    std::ranges::sort(a.values);
    std::ranges::sort(b.values);
    return a == b;
}

// Widens this state to hold what either this or other holds, as after an if or a case with two
// ways through.
void ShellValues::may_instead_hold(const ShellValues& other) {
    // Charged before merging; on refusal the whole state falls back to nothing_known.
    if (budget_ && !budget_->charge(copy_bytes() + other.folder_bytes())) {
        *this = nothing_known();
        return;
    }
    // Each variable either side holds something of may hold what it holds
    // here, or what it held there.
    std::vector<std::string> names;
    // Names from every store on both sides, so a variable only one side knows of is joined with
    // what the other holds for it.
    for (const ShellValues* side : std::initializer_list<const ShellValues*>{this, &other}) {
        for (const auto& [name, value] : side->variables_) names.push_back(name);
        for (const auto& [name, cases] : side->unknown_values_) names.push_back(name);
        for (const auto& [name, attributes] : side->attributes_) names.push_back(name);
    }
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const auto& name : names) {
        const auto here = cases_held(name);
        const auto there = other.cases_held(name);
        // Equal cases are left untouched, keeping an exact value in variables_ instead of turning
        // it into stored cases.
        if (!same_cases(here, there)) set_cases(name, joined(here, there));
        const auto theirs = other.attributes_.find(name);
        const Attributed attributed = theirs == other.attributes_.end() ? Attributed{} : theirs->second;
        auto& mine = attributes_[name];
        // An attribute is surely on only where both sides have it, maybe on where either does; an
        // empty pair is erased, as the [] above inserted it.
        mine = {mine.surely & attributed.surely, mine.maybe | attributed.maybe};
        if (mine == Attributed{}) attributes_.erase(name);
    }
    every_value_unknown_ = every_value_unknown_ || other.every_value_unknown_;
    attributes_unknown_ = attributes_unknown_ || other.attributes_unknown_;
    functions_unknown_ = functions_unknown_ || other.functions_unknown_;
    // A function defined on either side stays; where the two sides' write sets differ, a new
    // WrittenNames holding both sets is built instead of changing the shared one.
    for (const auto& [name, writes] : other.functions_) {
        const auto [mine, added] = functions_.try_emplace(name, writes);
        if (added || mine->second == writes) continue;
        auto both = std::make_shared<WrittenNames>(*mine->second);
        both->names.insert(writes->names.begin(), writes->names.end());
        both->every_name = both->every_name || writes->every_name;
        mine->second = std::move(both);
    }
    allexport_may_be_on_ = allexport_may_be_on_ || other.allexport_may_be_on_;
    // A nameref whose target differs on the other side, or which is missing there, gets an unknown
    // target, so referred gives up on it.
    for (auto& [name, target] : references_) {
        const auto theirs = other.references_.find(name);
        if (theirs == other.references_.end() || theirs->second != target) target.reset();
    }
    // Namerefs only the other side has are added with unknown targets.
    for (const auto& [name, target] : other.references_) references_.try_emplace(name, std::nullopt);
    previous_assigned_ = previous_assigned_ || other.previous_assigned_;
    if (home_ != other.home_) home_.reset();
    // Where only one side assigned PWD, it counts as assigned from here on, so the folder model no
    // longer supplies it, and an exact value in variables_ is dropped.
    if (pwd_assigned_ != other.pwd_assigned_) {
        pwd_assigned_ = true;
        set_variable("PWD", std::nullopt);
    }
    lastpipe_may_be_on_ = lastpipe_may_be_on_ || other.lastpipe_may_be_on_;
    posix_may_be_on_ = posix_may_be_on_ || other.posix_may_be_on_;
    folders_may_instead_be(other);
}

// this is the state after one run of a loop body and before the state ahead of it. After merging
// zero and one run, each variable the run changed is forgotten, since more runs may take it
// further: i=0 before and i=1 after i=$((i+1)) leaves i possibly unset, empty or anything, not
// just 0 or 1.
void ShellValues::may_have_repeated(const ShellValues& before) {
    // Taken before the merge changes this; if the budget refuses the copy, once is nothing_known
    // and the comparisons use that.
    const ShellValues once = copy_within_bound();
    may_instead_hold(before);
    // A variable one run changed may hold what more runs make of it.
    for (const auto& [name, value] : once.variables_)
        if (!same_cases(before.cases_held(name), once.cases_held(name))) forget_held(name);
    for (const auto& [name, cases] : once.unknown_values_)
        if (!same_cases(before.cases_held(name), once.cases_held(name))) forget_held(name);
    for (const auto& [name, value] : before.variables_)
        if (!same_cases(before.cases_held(name), once.cases_held(name))) forget_held(name);
    for (const auto& [name, cases] : before.unknown_values_)
        if (!same_cases(before.cases_held(name), once.cases_held(name))) forget_held(name);
    // A run that moved may move on from where it went.
    if (!once.same_folders(before)) {
        folder_unknown_ = true;
        previous_ = PossibleFolders{};
        forget_folder_stack();
    }
}

// A nameref chain that cannot be followed yields every case: unset, empty or anything.
VariableCases ShellValues::cases_of(const std::string& name) const {
    const auto referred_name = referred(name);
    if (!referred_name) return {.unset = true, .values = {""}, .unknown = true};
    return cases_held(*referred_name);
}

// Reads name itself, following no nameref.
VariableCases ShellValues::cases_held(const std::string& name) const {
    std::optional<std::string_view> value;
    const std::vector<std::string>* alternatives = nullptr;
    const States states = states_held(name, value, alternatives);
    return cases_in(states, value, alternatives);
}

// kHeld with an exact value adds it, without one marks unknown; kNumber marks unknown numbers only
// when no unknown came first, so an unknown that may be any text is never narrowed to numbers.
// Each alternative bit i adds alternatives[i].
VariableCases ShellValues::cases_in(States states, std::optional<std::string_view> value,
                                    const std::vector<std::string>* alternatives) {
    VariableCases cases{.unset = states.contains(kUnset)};
    if (states.contains(kEmpty)) cases.values.emplace_back();
    if (states.contains(kHeld)) {
        if (value)
            cases.values.emplace_back(*value);
        else
            cases.unknown = true;
    }
    if (states.contains(kNumber) && !cases.unknown) cases.unknown = cases.numbers = true;
    for (std::size_t i = 0; alternatives && i < alternatives->size(); ++i)
        if (states.contains(kFirstAlternative + i)) cases.values.push_back((*alternatives)[i]);
    return cases;
}

void ShellValues::drop_cases(const std::string& name) {
    set_variable(name, std::nullopt);
    const auto found = unknown_values_.find(name);
    if (found == unknown_values_.end()) return;
    // Takes away the name plus each alternative, the same sum set_cases added for the entry; the
    // min keeps it from wrapping.
    std::size_t bytes = name.size();
    for (const auto& value : found->second.alternatives) bytes += value.size();
    held_bytes_ -= std::min(held_bytes_, bytes);
    unknown_values_.erase(found);
}

// The one place cases are stored. Exact single values go to variables_, sure unsets store nothing,
// and everything else becomes a states entry in unknown_values_.
void ShellValues::set_cases(const std::string& name, VariableCases cases) {
    drop_cases(name);
    cases.values = distinct(std::move(cases.values));
    const bool one = !cases.unset && !cases.unknown && cases.values.size() == 1;
    // Only a name bash never sets itself, under no blanket unknown, may be stored as nothing at
    // all, since states_held reads such an absent name as unset.
    const bool surely_unset =
        cases.unset && !cases.unknown && cases.values.empty() && !every_value_unknown_ && !bash_may_set(name);
    // What the variable stands for beside its value.
    const auto single = one ? std::optional(cases.values.front()) : std::nullopt;
    // These names also drive separate models; OLDPWD lives only in the previous-folder model and
    // is never stored here.
    if (name == "HOME") home_ = single;
    if (name == "PWD") pwd_assigned_ = true;
    if (name == "DIRSTACK") forget_folder_stack();
    if (name == "POSIXLY_CORRECT") posix_may_be_on_ = true;
    if (name == "OLDPWD") return assign_previous_folder(single);
    if (one) return set_variable(name, std::move(cases.values.front()));
    if (surely_unset) return;
    Cases several;
    if (cases.unset) several.states.insert(kUnset);
    // An unknown value is stored as a number when every unknown value is one, otherwise as any
    // text.
    if (cases.unknown) several.states.insert(cases.numbers ? kNumber : kHeld);
    // The name is counted once per entry, matching drop_cases.
    held_bytes_ += name.size();
    for (auto& value : cases.values) {
        // An empty value is a state bit, never an alternative string.
        if (value.empty()) {
            several.states.insert(kEmpty);
            continue;
        }
        // Each case is paid for: the budget spent, the line was not read to its end.
        if (budget_ && !budget_->charge(kCaseUnits + value.size())) {
            // The values not yet kept are dropped, so the entry is widened to any text, and
            // kNumber goes as a dropped value need not be a number.
            several.states = several.states.without(States::of(kNumber));
            several.states.insert(kHeld);
            break;
        }
        // Alternative bits count up from kFirstAlternative in the order the strings are kept.
        several.states.insert(kFirstAlternative + several.alternatives.size());
        held_bytes_ += value.size();
        several.alternatives.push_back(std::move(value));
    }
    unknown_values_.emplace(name, std::move(several));
}

// Follows namerefs for at most kMaxReferenceHops steps and returns the final name, e.g. a to b
// where b has no nameref gives "b". A hop to an unknown target, or a chain too long such as a to b
// to a, gives nullopt.
std::optional<std::string> ShellValues::referred(const std::string& name) const {
    std::string at = name;
    for (int hop = 0; hop < kMaxReferenceHops; ++hop) {
        const auto found = references_.find(at);
        // A nameref with no target yet is a variable of its own.
        if (found == references_.end() || (found->second && found->second->empty())) return at;
        if (!found->second) return std::nullopt;
        at = *found->second;
    }
    return std::nullopt;
}

bool ShellValues::value_unknown(const std::string& name) const {
    // Unknown where cases are stored, or where a blanket unknown covers a name with no exact
    // value.
    return unknown_values_.contains(name) || (every_value_unknown_ && !variables_.contains(name));
}

// nullopt where IFS may hold several things; unset IFS gives the default " \t\n", and an empty IFS
// gives "", which splits nothing.
std::optional<std::string> ShellValues::field_separators() const {
    if (value_unknown("IFS")) return std::nullopt;
    const auto separators = variable("IFS");
    return std::string(separators.value_or(kDefaultSeparators));
}

// An unquoted value passes unchanged only when it is non-empty, IFS is known and it holds no
// separator or pattern character: with the default IFS "abc" passes, while "a b" is split and ""
// drops out as a field.
bool ShellValues::changes_unquoted(std::string_view value) const {
    const auto separators = field_separators();
    return value.empty() || !separators || value.find_first_of(kPatternCharacters) != std::string_view::npos ||
           value.find_first_of(*separators) != std::string_view::npos;
}

ShellValues::States ShellValues::states_of(const std::string& name, std::optional<std::string_view>& value,
                                           const std::vector<std::string>*& alternatives) const {
    const auto referred_name = referred(name);
    // An unfollowable nameref may stand for any variable, so any state is possible.
    if (!referred_name) return any_state();
    return states_held(*referred_name, value, alternatives);
}

// Checks in order: stored cases, the blanket unknown, the folder model for PWD and OLDPWD, then
// the exact value; alternatives is set only by the first and third.
ShellValues::States ShellValues::states_held(const std::string& name, std::optional<std::string_view>& value,
                                             const std::vector<std::string>*& alternatives) const {
    const auto several = [&](const std::vector<std::string>& values, States states) {
        alternatives = &values;
        // Every alternative counts as a possible case; for stored cases these bits are already
        // among the states.
        return states | States::range(kFirstAlternative, kFirstAlternative + values.size());
    };
    if (const auto found = unknown_values_.find(name); found != unknown_values_.end())
        return several(found->second.alternatives, found->second.states);
    if (every_value_unknown_ && !variables_.contains(name)) return any_state();
    // Where a `cd` may have failed, $PWD and $OLDPWD are each folder the line may have been in.
    const auto some_folders = [](const std::vector<std::string>& folders) { return folders.size() > 1; };
    // PWD is several folders only while unassigned and where more than one folder, or one folder
    // that may be wrong, is possible; kHeld adds the chance it is somewhere else.
    if (name == "PWD" && !pwd_assigned_ &&
        (some_folders(folders_) || (folder_unknown_ && folders_.size() == 1)))
        return several(folders_, folder_unknown_ ? States::of(kHeld) : States());
    if (name == "OLDPWD" && !previous_assigned_ && previous_ &&
        (some_folders(previous_->folders) || (previous_->unknown && previous_->folders.size() == 1)))
        return several(previous_->folders, previous_->unknown ? States::of(kHeld) : States());
    value = variable(name);
    // Absent and not set by bash means surely unset; a name bash may set could hold anything.
    if (!value) return bash_may_set(name) ? any_state() : States::of(kUnset);
    return States::of(value->empty() ? kEmpty : kHeld);
}

void ShellValues::assign(const std::string& written, std::optional<std::string> value) {
    // An unknown value is written as empty or anything.
    if (value) return write(written, {.values = {std::move(*value)}});
    write(written, {.values = {""}, .unknown = true});
}

void ShellValues::assign_cases(const std::string& written, const VariableCases& cases) {
    write(written, cases);
}

// Handles +=; the nameref and readonly rules apply through write.
void ShellValues::append(const std::string& written, const VariableCases& value) {
    const auto name = referred(written);
    // An unfollowable nameref may append to any variable, so every value is forgotten but
    // attributes are kept.
    if (!name) return forget_every_value(false);
    auto held = cases_held(*name);
    // Appending to an unset variable acts as appending to an empty one.
    if (held.unset) held.values.emplace_back();
    if (may_have(*name) & attribute::kInteger) {
        // An integer variable adds the value's number to its own.
        const bool one = !held.unknown && held.values.size() == 1 && !value.unknown &&
                         value.values.size() == 1 && (surely_has(*name) & attribute::kInteger);
        const std::string own = one && !held.values.front().empty() ? held.values.front() : "0";
        const auto sum =
            one ? integer_value("(" + own + ")+(" + value.values.front() + ")", *this) : std::nullopt;
        return write(written,
                     sum ? VariableCases{.values = {*sum}} : VariableCases{.unknown = true, .numbers = true});
    }
    // A value not known is one not empty, and so is what it is appended to or appends.
    VariableCases appended{.unknown = held.unknown || value.unknown};
    for (const auto& before : held.values)
        for (const auto& after : value.values) appended.values.push_back(before + after);
    write(written, appended);
}

// Narrows a variable to one case, a value or unset, recording no write and applying no attribute.
void ShellValues::take_case(const std::string& name, std::optional<std::string> value) {
    const auto written = referred(name);
    if (!written) return;
    set_cases(*written, value ? VariableCases{.values = {std::move(*value)}} : VariableCases{.unset = true});
}

// The outer nullopt means no nameref; an inner nullopt means an unknown target, and an empty
// string a nameref with no target yet.
std::optional<std::optional<std::string>> ShellValues::reference_of(const std::string& name) const {
    const auto found = references_.find(name);
    if (found == references_.end()) return std::nullopt;
    return found->second;
}

void ShellValues::define_function(const std::string& name, std::shared_ptr<const WrittenNames> writes) {
    functions_.insert_or_assign(name, std::move(writes));
}

void ShellValues::remove_function(const std::string& name) { functions_.erase(name); }

// Redirections are set on a new copy of the write set, leaving the shared one unchanged.
void ShellValues::redirect_function(const std::string& name, std::shared_ptr<const SimpleCommand> redirections) {
    const auto found = functions_.find(name);
    if (found == functions_.end()) return;
    auto writes = std::make_shared<WrittenNames>(*found->second);
    writes->redirections = std::move(redirections);
    found->second = std::move(writes);
}

std::shared_ptr<const SimpleCommand> ShellValues::function_redirections(const std::string& name) const {
    const auto found = functions_.find(name);
    return found == functions_.end() ? nullptr : found->second->redirections;
}

// With functions unknown, any name may be a function.
bool ShellValues::may_be_function(const std::string& name) const {
    return functions_unknown_ || functions_.contains(name);
}

void ShellValues::call_function(const std::string& name) {
    const auto found = functions_.find(name);
    // A function whose body may write any name, or an unknown function table, forgets every value,
    // attributes and functions too.
    if (functions_unknown_ || (found != functions_.end() && found->second->every_name))
        return forget_every_value(true);
    // No such function: the call changes nothing here.
    if (found == functions_.end()) return;
    // Held on to: the call may define functions anew. Each name it writes
    // may hold anything, or what it held, or what the body left it where
    // the function was defined.
    const auto writes = found->second;
    for (const auto& written : writes->names) {
        const auto name = referred(written);
        if (!name) return forget_every_value(false);
        // Surely readonly names keep their value, as writes to them fail.
        if (surely_has(*name) & attribute::kReadonly) continue;
        // The name may hold what it held, anything, or what it held at the body's end.
        forget_held(*name, writes->body_end ? writes->body_end->cases_of(written) : VariableCases{});
        // The body may have given it any attribute too.
        attributes_[*name].maybe = ~Attributes{0};
    }
    // A body that may have moved merges the folder model with where it ended.
    if (writes->moved && writes->body_end) folders_may_instead_be(*writes->body_end);
}

// Mirrors bash's unset: a surely readonly variable is left alone, and one that may be readonly, or
// whose attributes are unknown, may keep its cases beside unset.
void ShellValues::unset(const std::string& written) {
    const auto name = referred(written);
    if (!name) return forget_every_value(false);
    const auto attributes = attributes_.find(*name);
    const Attributed attributed = attributes == attributes_.end() ? Attributed{} : attributes->second;
    if (attributed.surely & attribute::kReadonly) return;
    auto cases = VariableCases{.unset = true};
    if ((attributed.maybe & attribute::kReadonly) || attributes_unknown_)
        cases = joined(cases, cases_held(*name));
    else
        attributes_.erase(*name);
    note_written(*name);
    set_cases(*name, std::move(cases));
}

// Forgets a variable's value through namerefs, unless it is surely readonly.
void ShellValues::forget(const std::string& written) {
    const auto name = referred(written);
    if (!name) return forget_every_value(false);
    if (surely_has(*name) & attribute::kReadonly) return;
    forget_held(*name);
}

// Every variable not surely readonly may now also hold any number, and a blanket unknown covers
// names not held.
void ShellValues::may_hold_numbers() {
    std::vector<std::string> names;
    for (const auto& [name, value] : variables_) names.push_back(name);
    for (const auto& [name, cases] : unknown_values_) names.push_back(name);
    for (const auto& name : names) {
        if (surely_has(name) & attribute::kReadonly) continue;
        note_written(name);
        set_cases(name, joined(cases_held(name), {.unknown = true, .numbers = true}));
    }
    // Each open write log then counts every name as written.
    for (const auto& log : write_logs_) log->every_name = true;
    every_value_unknown_ = true;
    // HOME is kept only where its exact value is held, since the blanket unknown now covers it
    // otherwise.
    if (home_ && !variables_.contains("HOME")) home_.reset();
}

// Joins what the name held and also with unset, empty and anything, and records the write.
void ShellValues::forget_held(const std::string& name, const VariableCases& also) {
    note_written(name);
    set_cases(name, joined(joined(cases_held(name), also), {.unset = true, .values = {""}, .unknown = true}));
}

// The main assignment path: it resolves namerefs, applies attributes and the readonly rule, and
// records the write.
void ShellValues::write(const std::string& written, VariableCases cases) {
    // A nameref with no target yet takes the value as the name it refers to.
    if (const auto found = references_.find(written);
        found != references_.end() && found->second && found->second->empty()) {
        // Only one known value that is a valid name becomes the target; any other makes the target
        // unknown.
        const bool named =
            !cases.unset && !cases.unknown && cases.values.size() == 1 && is_name(cases.values[0]);
        found->second = named ? std::optional(cases.values[0]) : std::nullopt;
        return;
    }
    const auto referred_name = referred(written);
    if (!referred_name) return forget_every_value(false);
    const std::string& name = *referred_name;
    const auto attributes = attributes_.find(name);
    Attributed attributed = attributes == attributes_.end() ? Attributed{} : attributes->second;
    // An assignment to a readonly variable fails.
    if (attributed.surely & attribute::kReadonly) return;
    // Starts from the flags only; values are added after the attributes shape them.
    VariableCases made{.unset = cases.unset, .unknown = cases.unknown, .numbers = cases.numbers};
    for (auto& value : cases.values) {
        // Where an attribute may be on or not, the value may be made either way.
        for (const Attributes attributes : {attributed.surely, attributed.maybe}) {
            // as_attributed fails where bash's result is not known here, such as an integer that
            // cannot be evaluated or case outside ASCII, and the value becomes unknown.
            if (auto as_attributes = as_attributed(attributes, value))
                made.values.push_back(std::move(*as_attributes));
            else
                made.unknown = true;
            // With uppercase maybe on but not surely, "ab" yields both "ab" and "AB"; equal masks
            // need one pass.
            if (attributed.maybe == attributed.surely) break;
        }
    }
    // An integer variable holds numbers only; one whose value bash may fail to
    // evaluate keeps what it held.
    if (made.unknown && (attributed.maybe & attribute::kInteger)) made = joined(made, cases_held(name));
    if (made.unknown && (attributed.surely & attribute::kInteger)) made.numbers = true;
    // A variable that may be readonly may refuse the write and keep what it held.
    if ((attributed.maybe & attribute::kReadonly) || attributes_unknown_)
        made = joined(made, cases_held(name));
    // Unknown attributes may make the value anything.
    if (attributes_unknown_) made = joined(made, {.values = {""}, .unknown = true});
    note_written(name);
    set_cases(name, std::move(made));
    // With allexport possibly on, each write may export the variable.
    if (allexport_may_be_on_) attributes_[name].maybe |= attribute::kExported;
}

// Handles declare -n. The old nameref is dropped first so the unset acts on name itself, not on
// its former target; a target that is not a name is kept as unknown.
void ShellValues::refer(const std::string& name, std::optional<std::string> target) {
    stop_referring(name);
    unset(name);
    if (target && !target->empty() && !is_name(*target)) target.reset();
    held_bytes_ += entry_bytes(name, target.value_or(""));
    references_.emplace(name, std::move(target));
}

// The min keeps held_bytes_ from wrapping.
void ShellValues::stop_referring(std::string name) {
    const auto found = references_.find(name);
    if (found == references_.end()) return;
    held_bytes_ -= std::min(held_bytes_, entry_bytes(found->first, found->second.value_or("")));
    references_.erase(found);
}

// Namerefs survive, so held_bytes_ is rebuilt from them alone. PWD counts as assigned so it is
// read under the blanket unknown, and the folder stack and previous folder are dropped.
void ShellValues::forget_every_value(bool attributes_too) {
    for (const auto& log : write_logs_) log->every_name = true;
    variables_.clear();
    held_bytes_ = 0;
    for (const auto& [name, target] : references_) held_bytes_ += entry_bytes(name, target.value_or(""));
    unknown_values_.clear();
    every_value_unknown_ = true;
    attributes_unknown_ = attributes_unknown_ || attributes_too;
    functions_unknown_ = functions_unknown_ || attributes_too;
    home_.reset();
    pwd_assigned_ = true;
    previous_ = PossibleFolders{};
    previous_assigned_ = false;
    forget_folder_stack();
}

// Each open write log records the name.
void ShellValues::note_written(const std::string& name) {
    for (const auto& log : write_logs_) log->names.insert(name);
}

// An unfollowable nameref leaves attributes unchanged.
void ShellValues::add_attributes(const std::string& written, Attributes attributes) {
    const auto name = referred(written);
    if (!name) return;
    note_written(*name);
    auto& attributed = attributes_[*name];
    // -l, -u and -c turn each other off.
    if (attributes & attribute::kCase) {
        // Only when a case attribute is added are the old ones cleared, in both masks.
        attributed.surely &= ~attribute::kCase;
        attributed.maybe &= ~attribute::kCase;
    }
    attributed.surely |= attributes;
    attributed.maybe |= attributes;
}

void ShellValues::remove_attributes(const std::string& written, Attributes attributes) {
    const auto name = referred(written);
    if (!name) return;
    const auto found = attributes_.find(*name);
    // A name with no attributes has nothing to remove and records no write.
    if (found == attributes_.end()) return;
    note_written(*name);
    found->second.surely &= ~attributes;
    found->second.maybe &= ~attributes;
    if (found->second == Attributed{}) attributes_.erase(found);
}

// An unfollowable nameref or an unknown name gives 0, assuming the least.
Attributes ShellValues::surely_has(const std::string& written) const {
    const auto name = referred(written);
    const auto found = name ? attributes_.find(*name) : attributes_.end();
    return found == attributes_.end() ? 0 : found->second.surely;
}

Attributes ShellValues::may_have(const std::string& written) const {
    const auto name = referred(written);
    // Unknown gives every bit, assuming the most.
    if (!name || attributes_unknown_) return ~Attributes{0};
    const auto found = attributes_.find(*name);
    return found == attributes_.end() ? 0 : found->second.maybe;
}

// Gives the value bash would store under these attributes: an integer is evaluated in this state
// first, then case is applied, e.g. "hello" capitalized gives "Hello".
std::optional<std::string> ShellValues::as_attributed(Attributes attributes, std::string value) {
    if (attributes & attribute::kInteger) {
        auto number = integer_value(value, *this);
        if (!number) return std::nullopt;
        value = std::move(*number);
    }
    if (!(attributes & attribute::kCase)) return value;
    // bash changes the case as the locale says; beyond ASCII that is not known here.
    if (std::ranges::any_of(value, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::nullopt;
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    const auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
    // Upper case is checked first, so a maybe mask holding several case bits after a merge
    // uppercases.
    if (attributes & attribute::kUpperCase) {
        std::ranges::transform(value, value.begin(), upper);
    } else {
        std::ranges::transform(value, value.begin(), lower);
        if ((attributes & attribute::kCapitalized) && !value.empty()) value.front() = upper(value.front());
    }
    return value;
}

// Models a child bash started from this state.
void ShellValues::start_new_shell() {
    clear_folder_stack();
    // Namerefs do not reach the child; each such name becomes unset.
    while (!references_.empty()) {
        std::string name = references_.begin()->first;
        stop_referring(name);
        set_cases(name, {.unset = true});
    }
    // Only exported variables reach it, and of their attributes only that.
    std::vector<std::string> names;
    for (const auto& [name, value] : variables_) names.push_back(name);
    for (const auto& [name, cases] : unknown_values_) names.push_back(name);
    std::map<std::string, Attributed, std::less<>> exported;
    for (const auto& name : names) {
        const auto found = attributes_.find(name);
        const Attributed attributed = found == attributes_.end() ? Attributed{} : found->second;
        // Surely exported keeps its cases; maybe exported may also be unset; the rest are unset.
        if (attributed.surely & attribute::kExported) {
            exported.emplace(name, Attributed{attribute::kExported, attribute::kExported});
        } else if (attributed.maybe & attribute::kExported || attributes_unknown_) {
            set_cases(name, joined(cases_held(name), {.unset = true}));
            exported.emplace(name, Attributed{0, attribute::kExported});
        } else {
            set_cases(name, {.unset = true});
        }
    }
    // Names with attributes but no value held are dropped with the rest.
    attributes_ = std::move(exported);
    attributes_unknown_ = false;
    allexport_may_be_on_ = false;
    // PWD goes back to the folder model.
    pwd_assigned_ = false;
    // bash ignores IFS from the environment, as set_by_the_shell shows, and starts with the
    // default.
    set_cases("IFS", {.values = {std::string(kDefaultSeparators)}});
}

// Splits one way of expanding the word into fields; nullopt where the split depends on what is not
// known.
std::optional<std::vector<WordValue>> ShellValues::fields_of(const ShellWord& word,
                                                             const Expansion& way) const {
    const auto separators = field_separators();
    // With IFS unknown this is empty, but only empty unquoted text reaches the splitter then.
    const std::string splits_at = separators.value_or("");
    const auto separates = [&](char c) { return splits_at.find(c) != std::string::npos; };
    FieldSplitter fields(splits_at, word.globs);
    for (const auto& segment : way.segments) {
        const auto& text = segment.text;
        switch (segment.kind) {
            case Segment::Kind::Own:
                fields.add_kept(text, false);
                break;
            case Segment::Kind::Quoted:
                fields.add_kept(text, true);
                break;
            case Segment::Kind::Unquoted:
                if (!text.empty() && !separators) return std::nullopt;
                // A quoted part next to a separator may start a field of its own, or
                // not: where it stands in the word is not kept.
                if (!text.empty() && word.quoted && (separates(text.front()) || separates(text.back())))
                    return std::nullopt;
                fields.add_split(text);
                break;
        }
    }
    return fields.finish(word.quoted);
}

// Each way of expanding gives a field list; equal lists are kept once, and any way that cannot be
// split marks the result unknown.
WordCases ShellValues::field_cases(const ShellWord& word) const {
    WordCases cases;
    Unknown unknown;
    const auto ways = expansions(word, unknown);
    cases.unknown = unknown.some;
    for (const auto& way : ways) {
        auto fields = fields_of(word, way);
        if (!fields)
            cases.unknown = true;
        else if (std::ranges::find(cases.fields, *fields) == cases.fields.end())
            cases.fields.push_back(std::move(*fields));
    }
    return cases;
}

std::optional<std::vector<WordValue>> ShellValues::fields_of(const ShellWord& word) const {
    auto cases = field_cases(word);
    // A result only where exactly one field list is possible.
    if (cases.unknown || cases.fields.size() != 1) return std::nullopt;
    return std::move(cases.fields.front());
}

// One string only where every way yields the same text and no unquoted part would be split,
// globbed or dropped: ways giving "a" and "a" give "a", while "a" and "b" give nullopt.
std::optional<WordValue> ShellValues::value_of(const ShellWord& word) const {
    Unknown unknown;
    std::optional<std::string> value;
    for (const auto& way : expansions(word, unknown)) {
        std::string text;
        for (const auto& segment : way.segments) {
            if (segment.kind == Segment::Kind::Unquoted && changes_unquoted(segment.text))
                return std::nullopt;
            text += segment.text;
        }
        if (value && *value != text) return std::nullopt;
        value = std::move(text);
    }
    if (unknown.some || !value) return std::nullopt;
    // Whether it may glob comes from the word as written.
    return WordValue{std::move(*value), word.globs};
}

std::optional<std::string> ShellValues::literal_value_of(const ShellWord& word) const {
    auto value = value_of(word);
    // Also refused where the value may be a pattern.
    if (!value || value->globs) return std::nullopt;
    return std::move(value->text);
}

}  // namespace engine::terminal::permissions
