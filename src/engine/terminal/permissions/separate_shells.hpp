#pragma once
// What the line holds (ShellValues) as a reading follows it through the
// shells of its own that bash runs parts of it in (ShellBounds): a change made
// inside one (a folder, a variable) holds for the commands after it there, and
// when the shell ends the line holds again what it held before the shell
// started. A pipeline's last element, where `lastpipe` may be on, and a
// function's body may have run in the line's own shell or not: after them the
// line may hold either (ShellValues::may_instead_hold). The body of a
// substitution or here-document starts with what the line held where the
// command holding it ran (a Moment held then). A trap's action runs when the
// shell it was set in ends, with what that shell holds then.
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

    void enter(ShellKind kind);
    // A body's shell, which starts with what the line held at `start` (none:
    // with what it holds now).
    void enter_body(const Moment* start);
    // Ends the innermost shell open (after its exit actions were taken).
    void leave();
    std::size_t depth() const { return open_.size(); }
    // Ends what a reading cut short left open, with nothing given back.
    void unwind(std::size_t depth);

    // An action the innermost shell open (not a function's body) runs as it ends.
    void at_exit(std::string action);
    std::vector<std::string> take_exit_actions();

private:
    struct Shell {
        ShellKind kind;
        Moment before;
        std::vector<std::string> exit_actions;
    };

    ShellValues& values_;
    std::vector<Shell> open_;
    std::vector<std::string> exit_actions_;    // of the shell the reading started in
    std::vector<std::weak_ptr<Kept>> unkept_;  // moments held since the last change
};

}  // namespace engine::terminal::permissions
