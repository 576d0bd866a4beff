/*
 * Follows copy-on-write snapshots of the line's values through nested shells. hold() registers a
 * Kept whose values stay null until the next edit(), which fills every live, unfilled Kept with
 * one shared copy before the caller changes anything; an untouched shell never copies. enter
 * pushes a Shell holding such a Moment, and leave pops it and, by kind, restores, merges or
 * records what the shell did.
 */
#include "engine/terminal/permissions/separate_shells.hpp"

#include <algorithm>
#include <utility>

namespace engine::terminal::permissions {

ShellValues& SeparateShells::edit() {
    std::shared_ptr<const ShellValues> copy;
    // std::exchange empties unkept_, so each moment is filled at most once; moments held after
    // this change start a new list.
    for (const auto& unkept : std::exchange(unkept_, {})) {
        const auto kept = unkept.lock();
        if (!kept || kept->values) continue;
        // The copy is made only when some live moment still needs it, and one copy is shared by
        // all of them.
        if (!copy) copy = std::make_shared<const ShellValues>(values_.copy_within_bound());
        kept->values = copy;
    }
    return values_;
}

SeparateShells::Moment SeparateShells::hold() {
    // Shells that ended with nothing changed leave their moments behind, the last held first.
    while (!unkept_.empty() && unkept_.back().expired()) unkept_.pop_back();
    auto moment = std::make_shared<Kept>();
    unkept_.push_back(moment);
    return moment;
}

void SeparateShells::enter(ShellKind kind, const std::optional<std::string>& function_name) {
    if (kind == ShellKind::Branch && !open_.empty()) {
        auto& choice = open_.back();
        // Each branch starts with what the line held before the first.
        if (std::exchange(choice.branch_taken, true) && choice.before->values)
            edit() = choice.before->values->copy_within_bound();
    }
    open_.push_back({.kind = kind, .before = hold()});
    auto& shell = open_.back();
    if (kind == ShellKind::FunctionBody) {
        shell.function_name = function_name;
        shell.writes = std::make_shared<ShellValues::WrittenNames>();
        // What the line held is kept before the body's writes are noted; in
        // the body, the positional parameters are the call's.
        edit().note_writes_in(shell.writes);
        // values_ is changed directly because edit() just filled every held moment.
        for (char digit = '1'; digit <= '9'; ++digit) values_.forget(std::string(1, digit));
    }
    if (kind == ShellKind::Repeats && next_loop_) {
        shell.loop = std::exchange(next_loop_, std::nullopt);
        edit().assign_cases(shell.loop->name, shell.loop->each);
    }
}

void SeparateShells::enter_body(const Moment* start) {
    enter(ShellKind::Separate);
    // A null snapshot means nothing changed since start was held, so the current values are
    // already the ones to start from.
    if (start && *start && (*start)->values) edit() = (*start)->values->copy_within_bound();
}

void SeparateShells::leave() {
    if (open_.empty()) return;
    // The shell is moved out before pop_back, because the handlers below read it after it leaves
    // open_.
    const auto shell = std::move(open_.back());
    open_.pop_back();
    if (shell.kind == ShellKind::Branch) return branch_ends(shell);
    if (shell.kind == ShellKind::Choice || shell.kind == ShellKind::ChoiceOrNone) return choice_ends(shell);
    if (shell.kind == ShellKind::Repeats) return loop_ends(shell);
    // Nothing changed inside: nothing to give back.
    const auto& before = shell.before->values;
    if (!before) return;
    if (shell.kind == ShellKind::FunctionBody) {
        // Defining the function runs nothing; a call may write what the body
        // writes, and move where it moves.
        auto body_end = std::make_shared<ShellValues>(values_.copy_within_bound());
        body_end->stop_noting_any_writes();
        // The body's end state is kept with no write noting, and `moved` records whether the body
        // changed folders.
        shell.writes->moved = !values_.same_folders(*before);
        shell.writes->body_end = std::move(body_end);
        // The line holds what it held before the definition, and the recorded writes go to the
        // function.
        edit() = before->copy_within_bound();
        if (shell.function_name) values_.define_function(*shell.function_name, shell.writes);
        return;
    }
    // Here, either the shell ran in the line's own shell and its changes stay, or it did not and
    // they are undone, so both outcomes are merged; otherwise everything is restored.
    const bool may_have_run_here =
        shell.kind == ShellKind::MayRun || (shell.kind == ShellKind::PipelineEnd &&
                                            (values_.lastpipe_may_be_on() || before->lastpipe_may_be_on()));
    if (may_have_run_here)
        edit().may_instead_hold(*before);
    else
        edit() = before->copy_within_bound();
}

void SeparateShells::branch_ends(const Shell& branch) {
    if (open_.empty()) return;
    auto& choice = open_.back();
    if (!branch.before->values) {
        // This branch left the line as it was before the choice, so choice_ends must also allow
        // the old values.
        choice.unchanged_branch = true;
        return;
    }
    if (!choice.chosen) {
        choice.chosen = std::make_shared<const ShellValues>(values_.copy_within_bound());
        return;
    }
    // A later changed branch is joined with the earlier ones: for example, one branch entering /a
    // and another entering /b leave either folder possible.
    auto either = std::make_shared<ShellValues>(choice.chosen->copy_within_bound());
    either->may_instead_hold(values_);
    choice.chosen = std::move(either);
}

void SeparateShells::choice_ends(const Shell& choice) {
    // No branch changed anything: the line holds what it held.
    if (!choice.chosen || !choice.before->values) return;
    auto chosen = choice.chosen->copy_within_bound();
    // Where no branch may run, or some branch changed nothing, the values held before the choice
    // stay possible.
    if (choice.kind == ShellKind::ChoiceOrNone || choice.unchanged_branch)
        chosen.may_instead_hold(*choice.before->values);
    edit() = std::move(chosen);
}

void SeparateShells::loop_ends(const Shell& loop) {
    // The loop's name holds the word of its last run, unless the body set it itself.
    const bool name_kept = loop.loop && same_cases(values_.cases_of(loop.loop->name), loop.loop->each);
    if (loop.before->values) edit().may_have_repeated(*loop.before->values);
    if (!loop.loop || !name_kept) return;
    // A break possible in the body selects `broken`; otherwise the name holds `last`.
    edit().assign_cases(loop.loop->name, loop.may_break ? loop.loop->broken : loop.loop->last);
}

void SeparateShells::unwind(std::size_t depth) {
    while (open_.size() > depth) open_.pop_back();
}

bool SeparateShells::in_function_body() const {
    return std::ranges::any_of(open_,
                               [](const Shell& shell) { return shell.kind == ShellKind::FunctionBody; });
}

void SeparateShells::loop_over(std::string name, VariableCases each, VariableCases last,
                               VariableCases broken) {
    next_loop_ = LoopName{std::move(name), std::move(each), std::move(last), std::move(broken)};
}

void SeparateShells::note_break() {
    // Only the innermost Repeats is marked; a break outside any loop marks nothing.
    for (auto shell = open_.rbegin(); shell != open_.rend(); ++shell)
        if (shell->kind == ShellKind::Repeats) {
            shell->may_break = true;
            return;
        }
}

void SeparateShells::at_exit(std::string action) {
    // The action goes to the innermost open Separate, Coproc or PipelineEnd, or to the starting
    // shell's list when none is open.
    for (auto shell = open_.rbegin(); shell != open_.rend(); ++shell)
        if (shell->kind == ShellKind::Separate || shell->kind == ShellKind::Coproc ||
            shell->kind == ShellKind::PipelineEnd)
            return shell->exit_actions.push_back(std::move(action));
    exit_actions_.push_back(std::move(action));
}

std::vector<std::string> SeparateShells::take_exit_actions() {
    // The list is emptied as it is taken, so calling this twice returns the actions only once.
    return std::exchange(open_.empty() ? exit_actions_ : open_.back().exit_actions, {});
}

}  // namespace engine::terminal::permissions
