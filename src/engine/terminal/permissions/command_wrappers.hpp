#pragma once
// Programs that run another program named by their own arguments ("env A=1 rm",
// "sudo -u root rm", "timeout 5 rm", "xargs -0 rm", "flock /tmp/l rm",
// "setpriv --reuid 0 rm", "prlimit --nofile=9 rm"): where the program they run
// starts, past each wrapper's options, their values, and the words a wrapper
// takes before the program (a duration, a priority, a CPU mask, a lock file,
// NAME=value). Wrappers in front of wrappers are seen through one after
// another. The command lines some are given as text ("flock /tmp/l -c 'rm x'",
// "script -c 'rm x'") are kept to be read, env's split string ("env -S'rm
// -rf' /") as the words it splits into before the words after it, and so
// are the texts and arguments su and its twins give the shell they start
// ("su -c 'rm x'", "runuser -l root -c 'rm x'", "sg root 'rm x'");
// "runuser -u root rm x" runs rm itself.
//
//   see_through_wrappers({"env", "X=1", "nice", "-n", "5", "rm", "-rf", "x"})
//     -> {wrappers_at: [0, 2], program_at: 5}

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/terminal/permissions/reading_budget.hpp"

namespace engine::terminal::permissions {

struct Unwrapped {
    std::vector<std::size_t> wrappers_at;  // the wrappers' command words, outermost first
    // The word of the program the wrappers run; the last wrapper's own word when
    // no program follows it ("env" alone prints the environment).
    std::size_t program_at = 0;
    // Texts a wrapper runs as a command line ("env -S 'rm -rf x'", "script -c 'rm -rf x'").
    std::vector<std::string> command_texts;
    // The NAME=value words the wrappers put in the environment of what they run.
    std::vector<std::size_t> assignments_at;
};

// `words` are a simple command's words, the command word first, as their
// values. env's split string is paid from `budget` (when given) as it is split.
Unwrapped see_through_wrappers(const std::vector<std::string>& words, ReadingBudget* budget = nullptr);

// The words for see_through_wrappers when some values are unknown (none):
// those stand as a word no option or program has.
std::vector<std::string> words_or_unknown(const std::vector<std::optional<std::string>>& words);
inline const std::string kUnknownWord(1, '\0');

// The words `env -S` splits its string into, as env splits it: at blanks,
// with its quotes and backslash escapes, up to a "#" that starts a word;
// none where it holds what only env knows ("${NAME}"), or where `budget`
// (when given), which pays for the split as it goes, cannot pay.
std::optional<std::vector<std::string>> env_split_string(std::string_view text,
                                                         ReadingBudget* budget = nullptr);

// The words as a shell command line that bash reads back as exactly those
// words, but that a word starting with "~" is left for it to take as the home
// folder; paid from `budget` (when given) word by word, none where it cannot pay.
std::optional<std::string> as_command_line(const std::vector<std::string>& words,
                                           ReadingBudget* budget = nullptr);

// The name a command word runs by: its last path component, in lower case.
std::string program_name(std::string_view word);

}  // namespace engine::terminal::permissions
