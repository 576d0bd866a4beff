#include "engine/terminal/permissions/separate_shells.hpp"

#include <utility>

namespace engine::terminal::permissions {

ShellValues& SeparateShells::edit() {
    std::shared_ptr<const ShellValues> copy;
    for (const auto& unkept : std::exchange(unkept_, {})) {
        const auto kept = unkept.lock();
        if (!kept || kept->values) continue;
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

void SeparateShells::enter(ShellKind kind) { open_.push_back({kind, hold(), {}}); }

void SeparateShells::enter_body(const Moment* start) {
    enter(ShellKind::Separate);
    if (start && *start && (*start)->values) edit() = (*start)->values->copy_within_bound();
}

void SeparateShells::leave() {
    if (open_.empty()) return;
    const auto shell = std::move(open_.back());
    open_.pop_back();
    // Nothing changed inside: nothing to give back.
    const auto& before = shell.before->values;
    if (!before) return;
    const bool may_have_run_here = shell.kind == ShellKind::FunctionBody ||
                                   (shell.kind == ShellKind::PipelineEnd &&
                                    (values_.lastpipe_may_be_on() || before->lastpipe_may_be_on()));
    if (may_have_run_here)
        edit().may_instead_hold(*before);
    else
        edit() = before->copy_within_bound();
}

void SeparateShells::unwind(std::size_t depth) {
    while (open_.size() > depth) open_.pop_back();
}

void SeparateShells::at_exit(std::string action) {
    for (auto shell = open_.rbegin(); shell != open_.rend(); ++shell)
        if (shell->kind != ShellKind::FunctionBody) return shell->exit_actions.push_back(std::move(action));
    exit_actions_.push_back(std::move(action));
}

std::vector<std::string> SeparateShells::take_exit_actions() {
    return std::exchange(open_.empty() ? exit_actions_ : open_.back().exit_actions, {});
}

}  // namespace engine::terminal::permissions
