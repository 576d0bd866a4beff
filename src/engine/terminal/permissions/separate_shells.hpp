#pragma once
// What the line holds (ShellValues) as a reading follows it through the parts
// bash runs apart (ShellBounds): a change made inside a shell of its own (a
// folder, a variable) holds for the commands after it there, and when the
// shell ends the line holds again what it held before the shell started. A
// pipeline's last element, where `lastpipe` may be on, and a part that may run
// or not (after "&&" or "||") may have run in the line's own shell or not:
// after them the line may hold either (ShellValues::may_instead_hold). One
// branch of an if or a case runs, each starting with what the line held
// before the first: after them the line holds what one of them left (or,
// where none may run, what it held). A loop's body may run any number of
// times (ShellValues::may_have_repeated); a for or select loop's name holds
// the last of its words once the loop is done (or any of them, where the body
// may break out). A function's body runs where the function is called: its
// definition changes nothing but notes the names the body writes, which a
// call may change. The body of a substitution or here-document starts with
// what the line held where the command holding it ran (a Moment held then).
// A trap's action runs when the shell it was set in ends, with what that
// shell holds then.
//
// What a shell must give back is copied only once something changes, so the
// many shells in which nothing changes (most elements of most pipelines) cost
// nothing; each copy is paid from the values' budget (copy_within_bound).
//
//   SeparateShells shells(values);
//   shells.enter(ShellKind::Separate);
//   shells.edit().enter_folder("/tmp");  // keeps what the line held first
//   shells.leave();                      // the folder is the one before again

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/terminal/permissions/shell_syntax.hpp"
#include "engine/terminal/permissions/shell_values.hpp"

namespace engine::terminal::permissions {

class SeparateShells {
    struct Kept {
        std::shared_ptr<const ShellValues> values;  // none while the values have not changed since
    };

public:
    // What the line held at one moment, as long as it is needed.
    using Moment = std::shared_ptr<Kept>;

    explicit SeparateShells(ShellValues& values) : values_(values) {}

    const ShellValues& values() const { return values_; }
    // The values, to change: what the moments held so far need is kept first.
    ShellValues& edit();
    Moment hold();

    // `function_name`: of a FunctionBody.
    void enter(ShellKind kind, const std::optional<std::string>& function_name = std::nullopt);
    // A body's shell, which starts with what the line held at `start` (none:
    // with what it holds now).
    void enter_body(const Moment* start);
    // Ends the innermost shell open (after its exit actions were taken).
    void leave();
    std::size_t depth() const { return open_.size(); }
    // Ends what a reading cut short left open, with nothing given back.
    void unwind(std::size_t depth);
    // Whether a function's body is being read.
    bool in_function_body() const;

    // A for or select loop's NAME holds, as its body runs, one of `each`; once
    // the loop is done, `last` where the body runs to its end every time, else
    // `broken`. Taken by the loop's body, which starts next.
    void loop_over(std::string name, VariableCases each, VariableCases last, VariableCases broken);
    // `break` ran: the innermost loop's body may end early.
    void note_break();

    // An action the innermost shell of its own that is open runs as it ends.
    void at_exit(std::string action);
    std::vector<std::string> take_exit_actions();

private:
    struct LoopName {
        std::string name;
        VariableCases each, last, broken;
    };
    struct Shell {
        ShellKind kind;
        Moment before;
        std::vector<std::string> exit_actions;
        // A Choice: what its branches left, once one changed something, and
        // whether one left what the line held before them.
        std::shared_ptr<const ShellValues> chosen;
        bool unchanged_branch = false;
        bool branch_taken = false;
        // A FunctionBody: its name and the names it writes.
        std::optional<std::string> function_name;
        std::shared_ptr<ShellValues::WrittenNames> writes;
        // A Repeats: the loop's name, and whether its body may break out.
        std::optional<LoopName> loop;
        bool may_break = false;
    };

    // The shell `shell` of kind Branch ended: its choice takes what it left.
    void branch_ends(const Shell& shell);
    void choice_ends(const Shell& shell);
    void loop_ends(const Shell& shell);

    ShellValues& values_;
    std::vector<Shell> open_;
    std::vector<std::string> exit_actions_;    // of the shell the reading started in
    std::vector<std::weak_ptr<Kept>> unkept_;  // moments held since the last change
    std::optional<LoopName> next_loop_;        // for the Repeats shell that starts next
};

}  // namespace engine::terminal::permissions
