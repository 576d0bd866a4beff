/*
 * Holds the part of Shell that does not depend on a backend: the handlers registered before run,
 * and the deliver helpers backends call to pass an event through them and learn what to do next.
 * With no handler each helper takes a default: setup succeeds, exits and closes proceed, reopen
 * and destroyed go unseen, and a page command fails as not found.
 */
#include "platform/shell/shell.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <nlohmann/json.hpp>

namespace platform::shell {

Shell::Shell(AppFolders folders)
    : folders_(std::move(folders)), handle_(std::make_shared<core::AppHandle>()) {}

Shell::~Shell() = default;

void Shell::on_window_event(WindowEventHandler handler) { window_handler_ = std::move(handler); }

void Shell::on_page_command(CommandHandler handler) { command_handler_ = std::move(handler); }

int Shell::run(SetupFunction setup, RunEventHandler on_run_event) {
    setup_ = std::move(setup);
    run_handler_ = std::move(on_run_event);
    // setup and the run handler are stored before the loop starts, because run_loop calls
    // run_setup and the deliver helpers read them.
    return run_loop();
}

bool Shell::run_setup() {
    if (!setup_) return true;
    auto result = setup_();
    if (result) return true;
    std::fputs(fmt::format("Setup failed: {}\n", result.error()).c_str(), stderr);
    return false;
}

bool Shell::deliver_exit_request(std::optional<int> code) {
    // The handler gets the event by reference and may call prevent_exit; the flag is read after it
    // returns.
    RunEvent event{.kind = RunEvent::Kind::ExitRequested, .exit_code = code};
    if (run_handler_) run_handler_(event);
    return !event.exit_prevented;
}

void Shell::deliver_reopen(bool has_visible_windows) {
    RunEvent event{.kind = RunEvent::Kind::Reopen, .has_visible_windows = has_visible_windows};
    if (run_handler_) run_handler_(event);
}

bool Shell::deliver_close_requested(Window& window) {
    WindowEvent event{.kind = WindowEvent::Kind::CloseRequested};
    if (window_handler_) window_handler_(window, event);
    return !event.close_prevented;
}

void Shell::deliver_destroyed(Window& window) {
    WindowEvent event{.kind = WindowEvent::Kind::Destroyed};
    if (window_handler_) window_handler_(window, event);
}

void Shell::deliver_page_command(const std::string& name, const core::json_parse::CheckedJson& payload,
                                 CommandReply reply) {
    if (!command_handler_) {
        reply(core::fail(fmt::format("Command {} not found", name)));
        return;
    }
    command_handler_(name, payload, std::move(reply));
}

}  // namespace platform::shell
