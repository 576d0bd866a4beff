#pragma once
// A window without a screen: operations change its recorded state and are
// listed, in order, for whoever wants to see what was asked of it. The headless
// backend's window `main` and the fake's windows are of this kind.

#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/shell.hpp"

namespace platform::shell {

struct WindowState {
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    bool always_on_top = false;
    ScreenRect frame{.width = 800, .height = 600};
    ScreenRect work_area{.width = 1920, .height = 1080};
};

class RecordedWindow : public Window {
public:
    RecordedWindow(std::string label, WindowState initial);

    std::string label() const override { return label_; }

    core::Result<void> show() override;
    core::Result<void> hide() override;
    core::Result<void> set_focus() override;
    core::Result<void> minimize() override;
    core::Result<void> unminimize() override;
    core::Result<void> set_always_on_top(bool on_top) override;
    // Places the recorded frame on the recorded work area.
    core::Result<void> move_to(WindowPosition position) override;

    core::Result<bool> is_visible() override;
    core::Result<bool> is_minimized() override;
    core::Result<bool> is_focused() override;

    WindowState state() const;
    void set_state(WindowState state);
    // Operations asked so far, e.g. "show", "set_focus", "set_always_on_top(true)",
    // "move_to(top-right)".
    std::vector<std::string> calls() const;
    void clear_calls();

private:
    template <class Change>
    core::Result<void> apply(std::string call, Change change);

    std::string label_;
    mutable std::mutex mutex_;
    WindowState state_;
    std::vector<std::string> calls_;
};

}  // namespace platform::shell
