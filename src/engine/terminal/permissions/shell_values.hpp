#pragma once
// What a word of a command line stands for when bash runs it, as far as the
// gate can know before it runs: "~" is the child's home folder and "$NAME" is
// the value the child's environment gives it, or an assignment made earlier
// (see assign); "${NAME:-word}" and "${NAME:=word}" fall back to a plain word,
// "${NAME:+word}" is the word when NAME has a value, "${NAME:?}" needs the
// value (and so the forms without ":", where an empty value counts as one).
// A name bash may set itself counts as unknown, not as unset, when the
// environment lacks it. Anything else that expands
// (substitutions, $1, $RANDOM and the variables bash sets itself) is unknown,
// and so is an unquoted value that word splitting or globbing would change.
//
//   ShellValues values(child_env_entries, home);
//   values.value_of(word)  // "/home/me/notes" for ~/notes, none for $(pwd)

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/terminal/permissions/shell_syntax.hpp"

namespace engine::terminal::permissions {

// A word's one value; `globs` when bash would still match it against file names.
struct WordValue {
    std::string text;
    bool globs = false;
};

class ShellValues {
public:
    ShellValues() = default;
    // `environment`: NAME=value entries the child starts with.
    ShellValues(const std::vector<std::string>& environment, std::optional<std::string> home);

    std::optional<WordValue> value_of(const ShellWord& word) const;
    // As value_of, for words that must not glob.
    std::optional<std::string> literal_value_of(const ShellWord& word) const;

    const std::optional<std::string>& home() const { return home_; }

    // The line set NAME (to none when its value is unknown); HOME moves "~" too.
    void assign(const std::string& name, std::optional<std::string> value);
    // What the word's "${NAME:=word}" parameters assign as bash expands it.
    void take_assigned_defaults(const ShellWord& word);

private:
    std::optional<std::string> parameter_value(const Parameter& parameter) const;
    std::optional<std::string> fallback_value(const Parameter& parameter) const;

    std::map<std::string, std::string, std::less<>> variables_;
    std::optional<std::string> home_;
};

}  // namespace engine::terminal::permissions
