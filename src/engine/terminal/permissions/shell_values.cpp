#include "engine/terminal/permissions/shell_values.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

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

// "${NAME:offset:length}" of an ASCII value (bash counts characters); none
// where bash fails (a length that ends before the offset).
std::optional<std::string_view> substring(std::string_view value, const Parameter& parameter) {
    if (std::ranges::any_of(value, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::nullopt;
    const auto size = static_cast<std::int64_t>(value.size());
    const auto from = parameter.offset < 0 ? size + parameter.offset : parameter.offset;
    if (from < 0 || from > size) return std::string_view{};
    auto to = size;
    if (parameter.length) to = *parameter.length < 0 ? size + *parameter.length : std::min(size, from + *parameter.length);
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

std::size_t entry_bytes(std::string_view name, std::string_view value) { return name.size() + value.size(); }

constexpr std::string_view kPatternCharacters = "*?[";
// The separators bash splits with where IFS is unset, and the blanks among any.
constexpr std::string_view kDefaultSeparators = " \t\n";

// Names whose value steers the reading itself: where the line gives them a
// value the reading cannot know, that is kept apart from their being unset.
bool steers_reading(std::string_view name) { return name == "IFS" || name == "CDPATH"; }

// bash follows a chain of namerefs no longer than this.
constexpr int kMaxReferenceHops = 8;

bool is_name(std::string_view text) {
    return !text.empty() && !(text[0] >= '0' && text[0] <= '9') && std::ranges::all_of(text, [](char c) {
        return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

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
        if (steers_reading(name) && !variables_.contains(name)) differing.push_back(name);
    for (const auto& name : differing) {
        set_variable(name, std::nullopt);
        if (steers_reading(name)) unknown_values_.insert(name);
    }
    unknown_values_.insert(other.unknown_values_.begin(), other.unknown_values_.end());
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

std::optional<std::string> ShellValues::fallback_value(const Parameter& parameter) const {
    if (!parameter.word) return std::nullopt;
    // Outside double quotes the word's own "~" is the home folder.
    const std::string& fallback = *parameter.word;
    if (parameter.quoted || !fallback.starts_with('~')) return fallback;
    if (!home_ || (fallback.size() > 1 && fallback[1] != '/')) return std::nullopt;
    return *home_ + fallback.substr(1);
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

std::optional<std::string> ShellValues::parameter_value(const Parameter& parameter) const {
    const auto name = referred(parameter.name);
    if (!name || value_unknown(*name)) return std::nullopt;
    const auto value = variable(*name);
    if (!value && bash_may_set(*name)) return std::nullopt;
    const std::string_view form = parameter.form;
    std::optional<std::string_view> taken;
    if (form == ":") {
        taken = substring(value.value_or(""), parameter);
    } else if (form.starts_with('%') || form.starts_with('#')) {
        taken = trimmed(value.value_or(""), parameter);
    } else {
        const bool has_value = form.starts_with(':') ? value && !value->empty() : value.has_value();
        if (form.ends_with('+')) return has_value ? fallback_value(parameter) : std::string();
        if (!has_value) return fallback_value(parameter);
        taken = value;
    }
    if (!taken || !pays_for(taken->size(), parameter.size)) return std::nullopt;
    return std::string(*taken);
}

void ShellValues::take_assigned_defaults(const ShellWord& word) {
    if (word.opaque) return;
    for (const auto& parameter : word.parameters) {
        if (!parameter.form.ends_with('=')) continue;
        const auto value = variable(parameter.name);
        if (parameter.form.starts_with(':') ? value && !value->empty() : value.has_value()) continue;
        assign(parameter.name, bash_may_set(parameter.name) ? std::nullopt : fallback_value(parameter));
    }
}

void ShellValues::assign(const std::string& written, std::optional<std::string> value) {
    // A nameref with no target yet takes the value as the name it refers to.
    if (const auto found = references_.find(written);
        found != references_.end() && found->second && found->second->empty()) {
        found->second = value && is_name(*value) ? value : std::nullopt;
        return;
    }
    const auto referred_name = referred(written);
    if (!referred_name) return forget_every_value();
    const std::string& name = *referred_name;
    if (steers_reading(name)) {
        if (value)
            unknown_values_.erase(name);
        else
            unknown_values_.insert(name);
    }
    if (name == "OLDPWD") return assign_previous_folder(value);
    if (name == "HOME") home_ = value;
    if (name == "PWD") pwd_assigned_ = true;
    // Its elements are the folder stack's entries.
    if (name == "DIRSTACK") forget_folder_stack();
    set_variable(name, std::move(value));
}

void ShellValues::refer(const std::string& name, std::optional<std::string> target) {
    stop_referring(name);
    if (target && !target->empty() && !is_name(*target)) target.reset();
    held_bytes_ += entry_bytes(name, target.value_or(""));
    references_.emplace(name, std::move(target));
}

void ShellValues::stop_referring(std::string name) {
    const auto found = references_.find(name);
    if (found == references_.end()) return;
    held_bytes_ -= std::min(held_bytes_, entry_bytes(found->first, found->second.value_or("")));
    references_.erase(found);
    set_variable(name, std::nullopt);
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
    while (!references_.empty()) stop_referring(references_.begin()->first);
    unknown_values_.erase("IFS");
    set_variable("IFS", std::string(kDefaultSeparators));
}

std::optional<std::vector<WordValue>> ShellValues::fields_of(const ShellWord& word) const {
    if (word.opaque) return std::nullopt;
    const auto separators = field_separators();
    const std::string splits_at = separators.value_or("");
    FieldSplitter fields(splits_at, word.globs);
    std::size_t from = 0;
    if (word.tilde) {
        if (!home_ || !pays_for(home_->size(), 1)) return std::nullopt;
        fields.add_kept(*home_, true);
        from = 1;
    }
    for (const auto& parameter : word.parameters) {
        const auto value = parameter_value(parameter);
        if (!value) return std::nullopt;
        fields.add_kept(std::string_view(word.value).substr(from, parameter.at - from), false);
        from = parameter.at + parameter.size;
        if (parameter.quoted) {
            fields.add_kept(*value, true);
            continue;
        }
        if (!value->empty() && !separators) return std::nullopt;
        // A quoted part next to a separator may start a field of its own, or
        // not: where it stands in the word is not kept.
        const auto separates = [&](char c) { return splits_at.find(c) != std::string::npos; };
        if (!value->empty() && word.quoted && (separates(value->front()) || separates(value->back())))
            return std::nullopt;
        fields.add_split(*value);
    }
    fields.add_kept(std::string_view(word.value).substr(from), false);
    return fields.finish(word.quoted);
}

std::optional<WordValue> ShellValues::value_of(const ShellWord& word) const {
    if (word.opaque) return std::nullopt;
    std::string text;
    std::size_t from = 0;
    for (const auto& parameter : word.parameters) {
        auto value = parameter_value(parameter);
        if (!value) return std::nullopt;
        if (!parameter.quoted && changes_unquoted(*value)) return std::nullopt;
        text.append(word.value, from, parameter.at - from);
        text += *value;
        from = parameter.at + parameter.size;
    }
    text.append(word.value, from);
    if (word.tilde) {
        if (!home_ || !pays_for(home_->size(), 1)) return std::nullopt;
        text.replace(0, 1, *home_);
    }
    return WordValue{std::move(text), word.globs};
}

std::optional<std::string> ShellValues::literal_value_of(const ShellWord& word) const {
    auto value = value_of(word);
    if (!value || value->globs) return std::nullopt;
    return std::move(value->text);
}

}  // namespace engine::terminal::permissions
