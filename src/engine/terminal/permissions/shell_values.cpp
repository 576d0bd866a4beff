#include "engine/terminal/permissions/shell_values.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "engine/terminal/permissions/shell_names.hpp"

namespace engine::terminal::permissions {
namespace {

// Variables bash sets or changes itself, whatever the environment says.
bool set_by_the_shell(std::string_view name) {
    constexpr std::array<std::string_view, 5> kNames = {"PWD", "OLDPWD", "SHLVL", "_", "IFS"};
    return name.starts_with("BASH") || std::ranges::find(kNames, name) != kNames.end();
}

// Variables bash may give a value when the environment gives none: missing
// from the environment, they are not known to be unset.
bool bash_may_set(std::string_view name) {
    constexpr auto kNames = std::to_array<std::string_view>(
        {"COLUMNS", "DIRSTACK",  "EPOCHREALTIME", "EPOCHSECONDS", "EUID",     "FUNCNAME", "GROUPS",
         "HOSTNAME", "HOSTTYPE", "LINENO",        "LINES",        "MACHTYPE", "MAILCHECK", "OPTARG",
         "OPTERR",  "OPTIND",    "OSTYPE",        "PATH",         "PIPESTATUS", "PPID",   "PS1",
         "PS2",     "PS4",       "RANDOM",        "REPLY",        "SECONDS",  "SHELL",    "SHELLOPTS",
         "SRANDOM", "TERM",      "UID",           "COPROC"});
    return set_by_the_shell(name) || name == "0" || name.starts_with("COMP_") ||
           name.starts_with("READLINE_") || name.starts_with("HIST") ||
           std::ranges::find(kNames, name) != kNames.end();
}

// What a parameter may stand for without paying the budget: a usual path.
constexpr std::size_t kFreeValueBytes = 256;

std::size_t entry_bytes(std::string_view name, std::string_view value) { return name.size() + value.size(); }

constexpr std::string_view kPatternCharacters = "*?[";
// The separators bash splits with where IFS is unset, and the blanks among any.
constexpr std::string_view kDefaultSeparators = " \t\n";

// bash follows a chain of namerefs no longer than this.
constexpr int kMaxReferenceHops = 8;

// Splits the words' text into fields as bash does with the separators IFS
// holds: unquoted values split, quoted text and the word's own text never.
class FieldSplitter {
public:
    FieldSplitter(std::string_view separators, bool globs) : separators_(separators), globs_(globs) {
        field_.globs = globs;
    }

    void add_kept(std::string_view text, bool even_empty) {
        if (text.empty() && !even_empty) return;
        field_.text += text;
        started_ = true;
        ended_by_blank_ = false;
    }
    void add_split(std::string_view value) {
        for (char c : value) {
            if (separators_.find(c) == std::string_view::npos) {
                field_.text += c;
                field_.globs = field_.globs || kPatternCharacters.find(c) != std::string_view::npos;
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
        if (started_ || (quoted && fields_.empty())) end_field();
        return std::move(fields_);
    }

private:
    void end_field() {
        fields_.push_back(std::exchange(field_, WordValue{.globs = globs_}));
        started_ = false;
    }

    std::string_view separators_;
    bool globs_;
    WordValue field_;
    std::vector<WordValue> fields_;
    bool started_ = false;
    bool ended_by_blank_ = false;
};

}  // namespace

ShellValues::ShellValues(const std::vector<std::string>& environment, std::optional<std::string> home)
    : home_(std::move(home)) {
    for (const auto& entry : environment) {
        const auto eq = entry.find('=');
        if (eq == std::string::npos) continue;
        // bash turns on the options BASHOPTS names as it starts.
        if (entry.starts_with("BASHOPTS=") && entry.find("lastpipe", eq) != std::string::npos)
            lastpipe_may_be_on_ = true;
        if (set_by_the_shell(std::string_view(entry).substr(0, eq))) continue;
        set_variable(entry.substr(0, eq), entry.substr(eq + 1));
    }
    environment_bytes_ = held_bytes_;
}

void ShellValues::set_variable(const std::string& name, std::optional<std::string> value) {
    if (const auto found = variables_.find(name); found != variables_.end()) {
        held_bytes_ -= entry_bytes(found->first, found->second);
        variables_.erase(found);
    }
    if (!value) return;
    held_bytes_ += entry_bytes(name, *value);
    variables_.emplace(name, std::move(*value));
}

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

bool ShellValues::pays_for(std::size_t value_bytes, std::size_t written_bytes) const {
    const auto free = std::max(kFreeValueBytes, written_bytes);
    return !budget_ || value_bytes <= free || budget_->charge(value_bytes - free);
}

std::size_t ShellValues::copy_bytes() const {
    return held_bytes_ - std::min(held_bytes_, environment_bytes_) + folder_bytes();
}

ShellValues ShellValues::nothing_known() const {
    ShellValues nothing;
    nothing.budget_ = budget_;
    return nothing;
}

ShellValues ShellValues::copy_within_bound() const {
    if (!budget_ || budget_->charge(copy_bytes())) return *this;
    return nothing_known();
}

void ShellValues::may_instead_hold(const ShellValues& other) {
    if (budget_ && !budget_->charge(copy_bytes() + other.folder_bytes())) {
        *this = nothing_known();
        return;
    }
    std::vector<std::string> differing;
    for (const auto& [name, value] : variables_) {
        const auto theirs = other.variables_.find(name);
        if (theirs == other.variables_.end() || theirs->second != value) differing.push_back(name);
    }
    for (const auto& [name, value] : other.variables_)
        if (!variables_.contains(name)) differing.push_back(name);
    // Each may hold what it holds here, or what it held there.
    for (const auto& name : differing) {
        const auto here = variables_.find(name);
        const auto there = other.variables_.find(name);
        std::vector<std::string> held;
        if (here != variables_.end() && !value_unknown(name)) held.push_back(here->second);
        if (there != other.variables_.end() && !other.value_unknown(name)) held.push_back(there->second);
        set_variable(name, std::nullopt);
        if (!unknown_values_.contains(name)) mark_unknown(name);
        for (const auto& value : held) may_also_hold(name, value);
    }
    for (const auto& [name, alternatives] : other.unknown_values_) {
        if (!unknown_values_.contains(name)) mark_unknown(name);
        for (const auto& value : alternatives) may_also_hold(name, value);
    }
    every_value_unknown_ = every_value_unknown_ || other.every_value_unknown_;
    for (auto& [name, target] : references_) {
        const auto theirs = other.references_.find(name);
        if (theirs == other.references_.end() || theirs->second != target) target.reset();
    }
    for (const auto& [name, target] : other.references_) references_.try_emplace(name, std::nullopt);
    previous_assigned_ = previous_assigned_ || other.previous_assigned_;
    if (home_ != other.home_) home_.reset();
    if (pwd_assigned_ != other.pwd_assigned_) {
        pwd_assigned_ = true;
        set_variable("PWD", std::nullopt);
    }
    lastpipe_may_be_on_ = lastpipe_may_be_on_ || other.lastpipe_may_be_on_;
    folders_may_instead_be(other);
}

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
    return unknown_values_.contains(name) || (every_value_unknown_ && !variables_.contains(name));
}

std::optional<std::string> ShellValues::field_separators() const {
    if (value_unknown("IFS")) return std::nullopt;
    const auto separators = variable("IFS");
    return std::string(separators.value_or(kDefaultSeparators));
}

bool ShellValues::changes_unquoted(std::string_view value) const {
    const auto separators = field_separators();
    return value.empty() || !separators || value.find_first_of(kPatternCharacters) != std::string_view::npos ||
           value.find_first_of(*separators) != std::string_view::npos;
}

ShellValues::States ShellValues::states_of(const std::string& name, std::optional<std::string_view>& value,
                                           const std::vector<std::string>*& alternatives) const {
    const auto referred_name = referred(name);
    if (!referred_name) return kAnyState;
    if (const auto found = unknown_values_.find(*referred_name); found != unknown_values_.end()) {
        alternatives = &found->second;
        return kAnyState | (((States{1} << found->second.size()) - 1) << kFirstAlternative);
    }
    if (value_unknown(*referred_name)) return kAnyState;
    value = variable(*referred_name);
    if (!value) return bash_may_set(*referred_name) ? kAnyState : kUnset;
    return value->empty() ? kEmpty : kHeld;
}

void ShellValues::assign(const std::string& written, std::optional<std::string> value) {
    const bool computed = !value;
    set(written, std::move(value), computed);
}

void ShellValues::unset(const std::string& written) { set(written, std::nullopt, false); }

void ShellValues::set(const std::string& written, std::optional<std::string> value, bool computed) {
    // A nameref with no target yet takes the value as the name it refers to.
    if (const auto found = references_.find(written);
        found != references_.end() && found->second && found->second->empty()) {
        found->second = value && is_name(*value) ? value : std::nullopt;
        return;
    }
    const auto referred_name = referred(written);
    if (!referred_name) return forget_every_value();
    const std::string& name = *referred_name;
    if (computed)
        mark_unknown(name);
    else
        unmark_unknown(name);
    if (name == "OLDPWD") return assign_previous_folder(value);
    if (name == "HOME") home_ = value;
    if (name == "PWD") pwd_assigned_ = true;
    // Its elements are the folder stack's entries.
    if (name == "DIRSTACK") forget_folder_stack();
    set_variable(name, std::move(value));
}

void ShellValues::mark_unknown(const std::string& name) {
    unmark_unknown(name);
    unknown_values_.emplace(name, std::vector<std::string>{});
    held_bytes_ += name.size();
}

void ShellValues::unmark_unknown(const std::string& name) {
    const auto found = unknown_values_.find(name);
    if (found == unknown_values_.end()) return;
    std::size_t bytes = name.size();
    for (const auto& value : found->second) bytes += value.size();
    held_bytes_ -= std::min(held_bytes_, bytes);
    unknown_values_.erase(found);
}

void ShellValues::may_also_hold(const std::string& name, const std::string& value) {
    if (!unknown_values_.contains(name)) mark_unknown(name);
    auto& alternatives = unknown_values_[name];
    if (std::ranges::find(alternatives, value) != alternatives.end()) return;
    // Past as many as the reading follows, what else it may hold is not known.
    if (alternatives.size() == kMaxAlternatives) {
        if (budget_) budget_->cut_short("a variable that may hold more values than the reading follows");
        return;
    }
    alternatives.push_back(value);
    held_bytes_ += value.size();
}

void ShellValues::refer(const std::string& name, std::optional<std::string> target) {
    stop_referring(name);
    unset(name);
    if (target && !target->empty() && !is_name(*target)) target.reset();
    held_bytes_ += entry_bytes(name, target.value_or(""));
    references_.emplace(name, std::move(target));
}

void ShellValues::stop_referring(std::string name) {
    const auto found = references_.find(name);
    if (found == references_.end()) return;
    held_bytes_ -= std::min(held_bytes_, entry_bytes(found->first, found->second.value_or("")));
    references_.erase(found);
}

void ShellValues::forget_every_value() {
    variables_.clear();
    held_bytes_ = 0;
    for (const auto& [name, target] : references_) held_bytes_ += entry_bytes(name, target.value_or(""));
    unknown_values_.clear();
    every_value_unknown_ = true;
    home_.reset();
    pwd_assigned_ = true;
    previous_ = PossibleFolders{};
    previous_assigned_ = false;
    forget_folder_stack();
}

void ShellValues::start_new_shell() {
    clear_folder_stack();
    while (!references_.empty()) {
        std::string name = references_.begin()->first;
        stop_referring(name);
        unset(name);
    }
    unmark_unknown("IFS");
    set_variable("IFS", std::string(kDefaultSeparators));
}

std::optional<std::vector<WordValue>> ShellValues::fields_of(const ShellWord& word,
                                                             const Expansion& way) const {
    const auto separators = field_separators();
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

WordCases ShellValues::field_cases(const ShellWord& word) const {
    WordCases cases;
    for (const auto& way : expansions(word, cases.unknown)) {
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
    if (cases.unknown || cases.fields.size() != 1) return std::nullopt;
    return std::move(cases.fields.front());
}

std::optional<WordValue> ShellValues::value_of(const ShellWord& word) const {
    bool unknown = false;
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
    if (unknown || !value) return std::nullopt;
    return WordValue{std::move(*value), word.globs};
}

std::optional<std::string> ShellValues::literal_value_of(const ShellWord& word) const {
    auto value = value_of(word);
    if (!value || value->globs) return std::nullopt;
    return std::move(value->text);
}

}  // namespace engine::terminal::permissions
