/*
 * Implements the test shell. Each FakeWindow call is first recorded by RecordedWindow, then
 * answered with an error if the test named it through fail. FakeShell keeps windows by label,
 * queues posted tasks under a mutex, and turns the test's hand-raised tray, close, destroy, exit,
 * reopen and page events into the Shell base's deliver_ calls. Nothing runs until the test calls
 * run_posted or run_loop.
 */
#include "platform/shell/fake/fake_shell.hpp"

#include <nlohmann/json.hpp>

namespace platform::shell {

// Names gather in a set, so failing the same call twice changes nothing.
void FakeWindow::fail(std::string call) { failing_.insert(std::move(call)); }

bool FakeWindow::failing(const std::string& call) const { return failing_.contains(call); }

namespace {
// Records the call through `base`, then answers an error when the call is failing.
template <class Base>
auto failed_or(bool failing, const std::string& call, Base base) -> decltype(base()) {
    // The base call runs first, so even a failing call is recorded. Its result is then dropped for
    // an error such as "hide failed".
    auto result = base();
    if (failing) return core::fail(call + " failed");
    return result;
}
}  // namespace

core::Result<void> FakeWindow::show() {
    return failed_or(failing("show"), "show", [&] { return RecordedWindow::show(); });
}
core::Result<void> FakeWindow::hide() {
    return failed_or(failing("hide"), "hide", [&] { return RecordedWindow::hide(); });
}
core::Result<void> FakeWindow::set_focus() {
    return failed_or(failing("set_focus"), "set_focus", [&] { return RecordedWindow::set_focus(); });
}
core::Result<void> FakeWindow::minimize() {
    return failed_or(failing("minimize"), "minimize", [&] { return RecordedWindow::minimize(); });
}
core::Result<void> FakeWindow::unminimize() {
    return failed_or(failing("unminimize"), "unminimize", [&] { return RecordedWindow::unminimize(); });
}
core::Result<void> FakeWindow::set_always_on_top(bool on_top) {
    return failed_or(failing("set_always_on_top"), "set_always_on_top",
                     [&] { return RecordedWindow::set_always_on_top(on_top); });
}
core::Result<bool> FakeWindow::is_visible() {
    return failed_or(failing("is_visible"), "is_visible", [&] { return RecordedWindow::is_visible(); });
}
core::Result<bool> FakeWindow::is_minimized() {
    return failed_or(failing("is_minimized"), "is_minimized", [&] { return RecordedWindow::is_minimized(); });
}
core::Result<bool> FakeWindow::is_focused() {
    return failed_or(failing("is_focused"), "is_focused", [&] { return RecordedWindow::is_focused(); });
}

FakeShell::FakeShell(AppFolders folders) : Shell(std::move(folders)) {}

FakeWindow& FakeShell::add_window(const std::string& label, WindowState state) {
    // operator[] reuses the slot of an existing label, so adding a label twice destroys the
    // earlier FakeWindow.
    auto& slot = windows_[label];
    slot = std::make_unique<FakeWindow>(label, state);
    return *slot;
}

void FakeShell::post(Task task) {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(task));
}

void FakeShell::exit(int code) {
    // Only an exit that the handlers let proceed is remembered; a refused one leaves exit_code()
    // unchanged.
    if (deliver_exit_request(code)) exit_code_ = code;
}

Window* FakeShell::window(std::string_view label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

core::Result<void> FakeShell::create_tray(TraySpec spec) {
    // With tray_failure set, the spec is not kept and tray() stays empty.
    if (tray_failure) return core::fail(*tray_failure);
    tray_ = std::move(spec);
    return {};
}

void FakeShell::run_posted() {
    // Each batch is swapped out under the lock and run outside it, so tasks may post more. The
    // loop ends only when a swap yields nothing.
    for (;;) {
        std::vector<Task> batch;
        {
            std::lock_guard lock(posted_mutex_);
            batch.swap(posted_);
        }
        if (batch.empty()) return;
        for (auto& task : batch) task();
    }
}

void FakeShell::tray_event(const TrayEvent& event) {
    if (tray_ && tray_->on_event) tray_->on_event(event);
}

void FakeShell::choose_tray_item(const std::string& item_id) {
    if (tray_ && tray_->on_menu) tray_->on_menu(item_id);
}

bool FakeShell::request_close(const std::string& label) {
    auto* w = window(label);
    return w && deliver_close_requested(*w);
}

void FakeShell::destroy_window(const std::string& label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    deliver_destroyed(*it->second);
    windows_.erase(it);
}

bool FakeShell::request_exit_without_code() { return deliver_exit_request(std::nullopt); }

void FakeShell::reopen() {
    bool any_visible = false;
    // Visibility comes from the recorded state, which fail cannot affect.
    for (const auto& [label, w] : windows_) any_visible = any_visible || w->state().visible;
    deliver_reopen(any_visible);
}

void FakeShell::invoke(const std::string& name, const nlohmann::json& payload, CommandReply reply) {
    deliver_page_command(name, {payload, {}}, std::move(reply));
}

int FakeShell::run_loop() {
    // A failed setup returns kFatalExitCode before any posted task runs. Otherwise the result is
    // the proceeded exit's code, or 0.
    if (!run_setup()) return kFatalExitCode;
    run_posted();
    return exit_code_.value_or(0);
}

}  // namespace platform::shell
