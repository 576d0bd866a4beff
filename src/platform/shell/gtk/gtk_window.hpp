#pragma once
// The window `main` as the GTK shell makes it: a GTK window holding a WebKit web
// view. The shell owns it and connects its signals; the window itself only
// carries out the Window operations and knows its state.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/shell/gtk/gtk_shell.hpp"
#include "platform/shell/shell.hpp"

namespace platform::shell {

class GtkWindowHandle final : public Window {
public:
    GtkWindowHandle(GtkShell::Impl& shell, WindowConfig config) : shell_(shell), config_(std::move(config)) {}

    GtkShell::Impl& shell() const { return shell_; }
    const WindowConfig& config() const { return config_; }

    std::string label() const override { return config_.label; }
    core::Result<void> show() override;
    core::Result<void> hide() override;
    core::Result<void> set_focus() override;
    core::Result<void> minimize() override;
    core::Result<void> unminimize() override;
    core::Result<void> set_always_on_top(bool on_top) override;
    core::Result<void> move_to(WindowPosition position) override;
    core::Result<bool> is_visible() override;
    core::Result<bool> is_minimized() override { return minimized; }
    core::Result<bool> is_focused() override;

    // Whether setup already showed or hid the window (then it is not shown at start).
    bool visibility_decided() const { return decided_; }
    // Whether the web view shows a page of the embedded front end.
    bool shows_own_page() const;

    GtkWidget* widget = nullptr;  // null once destroyed
    WebKitWebView* view = nullptr;
    bool minimized = false;       // kept by the shell from window-state events

private:
    GtkShell::Impl& shell_;
    WindowConfig config_;
    bool decided_ = false;
};

}  // namespace platform::shell
