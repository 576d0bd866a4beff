/*
 * Runs the shell without a display on a Boost.Asio io_context. Posted tasks, exit requests,
 * signals and page commands all run on that one loop. Windows are RecordedWindow entries built
 * from the configs, and the tray spec is only stored. run_loop posts setup onto the loop and
 * returns the exit code of an accepted exit, or the fatal code when setup fails.
 */
#include "platform/shell/headless/headless_shell.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/log.hpp"

namespace platform::shell {

struct HeadlessShell::Impl {
    boost::asio::io_context io;
    std::vector<std::unique_ptr<RecordedWindow>> windows;
    std::optional<TraySpec> tray;
    int exit_code = 0;
};

HeadlessShell::HeadlessShell(AppFolders folders, const std::vector<WindowConfig>& windows)
    : Shell(std::move(folders)), impl_(std::make_unique<Impl>()) {
    for (const auto& config : windows)
        impl_->windows.push_back(std::make_unique<RecordedWindow>(
            config.label, WindowState{.visible = config.visible,
                                      .focused = config.visible && config.focus,
                                      .frame = {.width = config.width, .height = config.height}}));
}

HeadlessShell::~HeadlessShell() = default;

void HeadlessShell::post(Task task) { boost::asio::post(impl_->io, std::move(task)); }

void HeadlessShell::exit(int code) {
    post([this, code] {
        // When the run-event handler declines the exit, the loop goes on running and the code is
        // not recorded.
        if (!deliver_exit_request(code)) return;
        impl_->exit_code = code;
        impl_->io.stop();
    });
}

void HeadlessShell::reopen() {
    post([] {
        core::logger_for("Vestrel::platform::shell")
            ->info("Started again without a display: there is no window to show");
    });
}

Window* HeadlessShell::window(std::string_view label) {
    for (auto& w : impl_->windows)
        if (w->label() == label) return w.get();
    return nullptr;
}

core::Result<void> HeadlessShell::create_tray(TraySpec spec) {
    impl_->tray = std::move(spec);
    return {};
}

void HeadlessShell::invoke(std::string name, nlohmann::json payload, CommandReply reply) {
    post([this, name = std::move(name), payload = std::move(payload), reply = std::move(reply)]() mutable {
        // The command runs on the loop thread as a page call would, with an empty second field
        // beside the payload.
        deliver_page_command(name, {std::move(payload), {}}, std::move(reply));
    });
}

int HeadlessShell::run_loop() {
    // The work guard keeps run() from returning when the queue empties, so only io.stop ends the
    // loop.
    auto work = boost::asio::make_work_guard(impl_->io);
    boost::asio::signal_set signals(impl_->io, SIGINT, SIGTERM, SIGHUP);
    std::function<void(const boost::system::error_code&, int)> on_signal =
        [&](const boost::system::error_code& ec, int signal_number) {
            // A failed or cancelled wait stops listening for signals.
            if (ec) return;
            core::logger_for("Vestrel::platform::shell")->info("Signal {} received, exiting", signal_number);
            exit(0);
            // Waiting again after each signal keeps later signals handled. The handler and the set
            // are locals that stay valid while run() lasts.
            signals.async_wait(on_signal);
        };
    signals.async_wait(on_signal);

    bool setup_ok = true;
    boost::asio::post(impl_->io, [&] {
        if (run_setup()) return;
        setup_ok = false;
        impl_->io.stop();
    });
    impl_->io.run();
    // setup_ok is read only after run() has returned, so the by-reference captures above never
    // outlive it.
    return setup_ok ? impl_->exit_code : kFatalExitCode;
}

}  // namespace platform::shell
