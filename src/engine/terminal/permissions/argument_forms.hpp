#pragma once
// What makes a command ask whatever the allowlist says, kept as data beside the
// policy: programs that run other programs by nature (shells, interpreters,
// package and build runners, coding agents), builtins that run text or change
// how later words resolve, and the argument forms that turn an allowed program
// into a way to run other programs or write files.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/terminal/permissions/shell_syntax.hpp"

namespace engine::terminal::permissions {

enum class ArgumentMatch {
    Always,  // any use of the program
    // The option word, "--option=value" or an abbreviation, the option with
    // its value attached ("-xprog", "-TTprog"), or a short option letter in a
    // cluster as the program reads its clusters ("-vS prog", "-iSprog").
    Option,
    SubcommandOption,  // an Option after the subcommand named in `scope`
    Subcommand,        // the first operand ("config"); "submodule foreach" needs both words
    ProgramOperand,    // env: an operand that is not NAME=value starts a program
    ScriptText,        // the text occurs in an argument (awk's system()
    SedScript,         // a sed script with its e, w or W command or flag, or one we cannot read
    AwkProgram,        // an awk program with an output redirection or a pipe, or one we cannot read
    // sqlite3 given commands that run programs or write other files (dot-commands,
    // SQL that writes files or loads code, -cmd, -init, archive mode), or none:
    // then it reads them from its input.
    SqliteCommands,
};

struct ArgumentForm {
    std::string_view program;
    ArgumentMatch match;
    std::string_view text = {};
    std::string_view scope = {};
};

std::span<const ArgumentForm> argument_forms();

// The program (by the command word's last component) always asks: it runs
// what it is given, and the kernel's boundary does not hold what that reads
// or sends. A version suffix counts as the same program ("python3.11").
bool always_asks(std::string_view program);

// The program asks where nothing confines it, whatever the allowlist says;
// with the boundary the user's own entries decide.
bool asks_unconfined(std::string_view program);

// Builtins that run text as commands, define or set what later words mean, or
// move the shell's folder where the gate cannot follow.
bool is_eval_like_builtin(std::string_view name);

bool has_argument_forms(std::string_view program);

// git that serves repositories or reaches the user's stored credentials:
// `git daemon`, `git credential` and `git credential-*` ("credential-cache"),
// whatever their options and git's own options before them, also when a
// wrapper runs git ("nice git daemon"; see command_wrappers.hpp), and the
// programs behind them by their own names ("git-credential-store"). `words` are a
// simple command's words as their values, none where a value is unknown; the
// reason it asks.
std::optional<std::string> serves_or_reaches_credentials(const std::vector<std::optional<std::string>>& words);

// The form that makes these arguments ask, described for the log ("find -exec").
std::optional<std::string> asking_argument(std::string_view program, const std::vector<ShellWord>& arguments);

}  // namespace engine::terminal::permissions
