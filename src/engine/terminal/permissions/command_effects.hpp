#pragma once
// What one command of a line changes of what the commands after it read, as
// bash runs it: what expanding its words does ("${NAME:=word}", arithmetic),
// its assignments when it is nothing else (NAME=value and NAME=(...),
// variable_builtins.hpp), the builtins that set, unset or re-kind variables
// (the rows of variable_builtins.hpp), the folders `cd`, pushd, popd and dirs
// leave (folder_builtins.hpp), `set` (its positional parameters, -a), `shift`,
// `shopt` that may turn `lastpipe` on, "{NAME}>file" in a command that runs in
// the line's own shell, the heads of `for`, `select`, "(( ))" and "[[ ]]", a
// coproc's name, and a call of a function the line defined (what its body
// writes may change). A command's own prefix assignments hold only while it
// runs: where it writes one of those names itself, the name may hold what it
// held before or what the command left. Where the command word is not known
// it may be any builtin or function, and any variable may have changed.
// `eval` and `source` are followed where their text is read (blocklist.cpp);
// TextAssignments gives the text the prefix assignments it runs with. Each
// change goes through `shells.edit()`, which first keeps what a shell open must
// give back.
//
//   follow_command(read[0], shells);  // "D=1; ..." leaves D holding "1"

#include <memory>
#include <string>
#include <vector>

#include "engine/terminal/permissions/separate_shells.hpp"
#include "engine/terminal/permissions/shell_syntax.hpp"

namespace engine::terminal::permissions {

void follow_command(const SimpleCommand& command, SeparateShells& shells);

// bash expands a simple command's words in order, then its prefix assignments
// (making them, where it has no words), then the words of its redirections
// (redirection_words): each sees what those before it changed. A redirection
// that fails ends the command, and the words of those after it are not
// expanded. These take one step of that order.
//
// Whether expanding the word may change a value: a default it assigns,
// arithmetic it evaluates.
bool changes_when_expanded(const ShellWord& word);
void take_expansion(const ShellWord& word, ShellValues& values);
// Whether taking the prefix assignments changes a value: they expand so, or
// the command has no words and they are made.
bool prefix_assignments_change_values(const SimpleCommand& command);
void take_prefix_assignments(const SimpleCommand& command, ShellValues& values);
bool redirections_change_values(const std::vector<RedirectionWord>& words);

// The prefix assignments of a command whose text the line's own shell runs
// (`D=1 eval '...'`, `IFS=, . file`): given to the values for the text, and
// taken back once it has run, but for a name the text wrote itself (which may
// then hold either).
class TextAssignments {
public:
    TextAssignments(const SimpleCommand& command, SeparateShells& shells);
    // Once the text has run; `may_outlive`: the assignments may hold after it
    // too (before a special builtin in bash's POSIX mode).
    void end(SeparateShells& shells, bool may_outlive = false);

private:
    struct Before {
        std::string name;
        VariableCases cases;
        Attributes attributes;
    };
    std::vector<Before> before_;
    std::shared_ptr<ShellValues::WrittenNames> written_;
};

}  // namespace engine::terminal::permissions
