/*
 * Keeps a window's state in memory, along with a list of the operations asked of it. Every change
 * goes through apply, which appends the call's name and changes the state under one lock, so the
 * list and the state stay in step. Each operation succeeds, and the queries read a copy of the
 * state.
 */
#include "platform/shell/recorded_window.hpp"

#include <fmt/format.h>

namespace platform::shell {

RecordedWindow::RecordedWindow(std::string label, WindowState initial)
    : label_(std::move(label)), state_(initial) {}

template <class Change>
core::Result<void> RecordedWindow::apply(std::string call, Change change) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    change(state_);
    return {};
}

core::Result<void> RecordedWindow::show() {
    return apply("show", [](WindowState& s) { s.visible = true; });
}

core::Result<void> RecordedWindow::hide() {
    // Hiding also drops focus, and show does not give it back.
    return apply("hide", [](WindowState& s) {
        s.visible = false;
        s.focused = false;
    });
}

core::Result<void> RecordedWindow::set_focus() {
    return apply("set_focus", [](WindowState& s) { s.focused = true; });
}

core::Result<void> RecordedWindow::minimize() {
    return apply("minimize", [](WindowState& s) {
        s.minimized = true;
        s.focused = false;
    });
}

core::Result<void> RecordedWindow::unminimize() {
    // Only the flag clears; focus stays off until set_focus.
    return apply("unminimize", [](WindowState& s) { s.minimized = false; });
}

core::Result<void> RecordedWindow::set_always_on_top(bool on_top) {
    return apply(on_top ? "set_always_on_top(true)" : "set_always_on_top(false)",
                 [on_top](WindowState& s) { s.always_on_top = on_top; });
}

core::Result<void> RecordedWindow::move_to(WindowPosition position) {
    return apply(fmt::format("move_to({})", position_name(position)), [position](WindowState& s) {
        // Only the corner moves: place_window gets the recorded work area and frame size, and the
        // size stays as it was.
        const ScreenPoint corner = place_window(position, s.work_area, s.frame.width, s.frame.height);
        s.frame.x = corner.x;
        s.frame.y = corner.y;
    });
}

core::Result<bool> RecordedWindow::is_visible() { return state().visible; }
core::Result<bool> RecordedWindow::is_minimized() { return state().minimized; }
core::Result<bool> RecordedWindow::is_focused() { return state().focused; }

WindowState RecordedWindow::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void RecordedWindow::set_state(WindowState state) {
    std::lock_guard lock(mutex_);
    state_ = state;
}

// Returns a copy, so callers may read it while the window is still in use.
std::vector<std::string> RecordedWindow::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void RecordedWindow::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

}  // namespace platform::shell
