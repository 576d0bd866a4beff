#pragma once
// The decision on one command line: refused, allowed, or put to the user. A
// blocklist match refuses it; mode Full allows everything else. Otherwise every
// simple command of its lists and pipelines is judged on its own, `cd`
// included; what the gate cannot judge (substitutions, eval-like builtins,
// compound commands, here-documents, assignments, unparseable text), the
// always-asking programs, git serving repositories or reaching stored
// credentials (through wrappers too), asking argument forms, values it would
// need but cannot know, writes and other changes outside the workspace folder
// or into a .git folder, and git where a repository's configuration (or a
// checked-out submodule's) runs programs or the clone is partial ask. Writes
// to the command's own output streams ("/dev/stdout", "/dev/fd/2") write no
// file, unless an earlier redirection of the same command put a file behind
// that descriptor ("1<f >/dev/stdout" writes f). A
// `cd` joined by "&&" holds for every later command joined by "&&" or a pipe. Paths are resolved when the line is judged,
// through their links as the kernel would, so once a command of the line has
// brought in files that may hold links (extracted, linked, checked out, or
// copied or moved from sources that are, hold or may become links), a later
// change to a path that does not exist yet or lies among them asks, and so
// does git, except git at the top of its work tree after git alone brought
// them. git in a folder the line makes runs when it is `git init` there or in
// a repository an earlier `git init` of the line made. git also asks after an
// earlier write of the line to where it reads its repository, and a push after
// an earlier git command of the line.
//
// All the work of judging a line (the blocklist's reading included) is paid
// from one reading budget in proportion to its length (reading_budget.hpp), so
// the verdict comes in time and memory linear in the line whatever its shape;
// each repository is read once for the line, each pattern matched once.
// Where the budget ran out, the run was stopped, or the reading could not
// follow the text to its end, the line asks with the reason, and in mode Full
// is refused, saying why.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/terminal/permissions/reading_budget.hpp"
#include "engine/terminal/permissions/terminal_permissions.hpp"

namespace engine::terminal::permissions {

struct JudgeContext {
    // Changes may go inside it only; without one every change asks.
    std::optional<std::filesystem::path> workspace;
    std::filesystem::path start_dir;       // where the command starts
    std::vector<std::string> search_path;  // the child's PATH
    std::optional<std::string> home;       // the child's HOME, for "~"
    std::vector<std::string> environment;  // the child's NAME=value entries, for "$NAME"
    // The kernel confines what runs without a question. Without it the gate
    // fails closed: every command it reads as changing files or running
    // programs (a wrapper such as `nice` running one included) asks, wherever
    // it points, and so do a command word whose file lies inside the
    // workspace, the programs that run what they are given, git (but for
    // `git --version`), and any option word its tables do not hold for that
    // program, read as the program reads it; what it reads as only reading runs.
    bool kernel_confines = true;
    // The run's stop: judging a line ends soon after it is requested.
    std::stop_token stop;
    // Told of each step of the judgement as it pays for it (reading_budget.hpp).
    ReadingBudget::Watch watch_steps;
};

struct Verdict {
    enum class Kind { Allowed, NeedsApproval, Blocked, NotAllowed };
    Kind kind = Kind::NeedsApproval;
    // Why an allowed command may run: the policy's rules, the user's choice of
    // mode Full, or the user's approval of this exact text.
    enum class Ground { Rules, FullMode, ApprovedText };
    Ground ground = Ground::Rules;
    // The simple command that asked or was refused; the first one otherwise.
    std::string executable;
    // Its program, as refusal texts name it.
    std::string program;
    // The file that simple command's word runs, when one was found.
    std::optional<std::string> resolved_path;
    // The refusal text (Blocked, NotAllowed), or why approval is needed.
    std::string message;
    // Allowlist patterns that allowed the simple commands, for the usage counts.
    std::vector<std::string> used_patterns;
    // What judging the line cost, in units of its reading budget (see reading_budget.hpp).
    std::size_t work = 0;
};

Verdict judge_command(const TerminalPermissions& policy, std::string_view text, const JudgeContext& context);

}  // namespace engine::terminal::permissions
