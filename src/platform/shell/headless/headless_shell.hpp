#pragma once
// The shell without a display: windows are recorded state only, there is no tray
// to click, and SIGINT, SIGTERM or SIGHUP (the terminal closed) ask the
// application to exit with code 0 (what the tray's "Quit" asks), so the exit
// goes through the run-event handler.

#include <memory>
#include <vector>

#include "platform/shell/recorded_window.hpp"
#include "platform/shell/shell.hpp"

namespace platform::shell {

class HeadlessShell final : public Shell {
public:
    HeadlessShell(AppFolders folders, const std::vector<WindowConfig>& windows);
    ~HeadlessShell() override;

    void post(Task task) override;
    void exit(int code) override;
    // Logs that there is no window to show: the page is served, not shown.
    void reopen() override;
    Window* window(std::string_view label) override;
    core::Result<void> create_tray(TraySpec spec) override;

    // Carries a command call as if the page had made it; it runs on the loop.
    void invoke(std::string name, nlohmann::json payload, CommandReply reply);

protected:
    int run_loop() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::shell
