#pragma once
// The shell for tests: nothing runs by itself. Windows record what was asked of
// them (and can be told to fail), the tray keeps its spec, and the test raises
// tray clicks, menu choices, close requests, exit requests, reopen and page
// calls by hand; everything is delivered synchronously on the calling thread.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/shell/recorded_window.hpp"
#include "platform/shell/shell.hpp"

namespace platform::shell {

class FakeWindow final : public RecordedWindow {
public:
    using RecordedWindow::RecordedWindow;

    // Makes the operation or query of that name ("show", "is_focused", ...) fail
    // from now on; the call is still recorded.
    void fail(std::string call);

    core::Result<void> show() override;
    core::Result<void> hide() override;
    core::Result<void> set_focus() override;
    core::Result<void> minimize() override;
    core::Result<void> unminimize() override;
    core::Result<void> set_always_on_top(bool on_top) override;
    core::Result<bool> is_visible() override;
    core::Result<bool> is_minimized() override;
    core::Result<bool> is_focused() override;

private:
    bool failing(const std::string& call) const;
    std::set<std::string> failing_;
};

class FakeShell final : public Shell {
public:
    explicit FakeShell(AppFolders folders = {});

    FakeWindow& add_window(const std::string& label, WindowState state = {});

    void post(Task task) override;
    void exit(int code) override;
    Window* window(std::string_view label) override;
    core::Result<void> create_tray(TraySpec spec) override;

    // Runs the tasks posted so far (and those they post).
    void run_posted();

    // What the desktop would raise.
    void tray_event(const TrayEvent& event);
    void choose_tray_item(const std::string& item_id);
    // True when the window closed (the handler did not prevent it).
    bool request_close(const std::string& label);
    void destroy_window(const std::string& label);
    // The shell's own exit request, without a code; true when it proceeds.
    bool request_exit_without_code();
    void reopen() override;
    void invoke(const std::string& name, const nlohmann::json& payload, CommandReply reply);

    const std::optional<TraySpec>& tray() const { return tray_; }
    // The code of the exit that proceeded, if one did.
    std::optional<int> exit_code() const { return exit_code_; }
    // Set to make create_tray fail with this text.
    std::optional<std::string> tray_failure;

protected:
    int run_loop() override;

private:
    std::map<std::string, std::unique_ptr<FakeWindow>, std::less<>> windows_;
    std::mutex posted_mutex_;  // post is safe from any thread
    std::vector<Task> posted_;
    std::optional<TraySpec> tray_;
    std::optional<int> exit_code_;
};

}  // namespace platform::shell
