#pragma once
// The application's assembly, after the single-instance guard, as one ordered
// list of builder steps (numbers are the steps' positions):
//
//    1  builder defaults             7  auto-start entry         13  window-event handler
//    2  loopback OAuth listener      8  opener                   14  setup sequence
//    3  login-shell environment      9  window positioner        15  build (runtime, desktop, shell)
//    4  built-in context            10  updater                  16  run the event loop
//    5  local asset server          11  command dispatcher
//    6  logging                     12  managed application state
//
// Registrations made before step 15 are kept in BuilderContext and handed to the
// shell when it is built. To add a step: write `core::Result<void> fn(BuilderContext&)`,
// add {number, "name", &fn} to the list in builder.cpp at its number's place and,
// when it uses what an earlier step makes, that dependency to the start-up order
// test. An error ends the start with its text as the fatal message.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "configuration/state.hpp"
#include "context/built_in_context.hpp"
#include "core/log_forwarding.hpp"
#include "platform/shell/app_description.hpp"
#include "platform/shell/asset_server.hpp"
#include "platform/shell/asset_table.hpp"
#include "platform/shell/shell.hpp"
#include "platform/shell/window_positioner.hpp"
#include "startup/ordered_steps.hpp"
#include "startup/reopen_requests.hpp"
#include "updater/updater.hpp"

namespace startup {

// Makes the shell backend for this machine.
using ShellFactory = std::function<std::unique_ptr<platform::shell::Shell>(
    const platform::shell::AppDescription& app, platform::shell::AppFolders folders)>;

struct BuilderContext {
    std::vector<std::string> args;
    ShellFactory make_shell;
    // The front end the program embeds, served by the local asset server.
    const platform::shell::AssetTable* pages = nullptr;
    // Listens for later starts from the guard on; served by step 16 while the
    // loop runs. An error says why later starts cannot show the window.
    core::Result<std::unique_ptr<ReopenListener>> reopen_listener = nullptr;

    const context::Context* context = nullptr;                   // step 4
    std::unique_ptr<platform::shell::AssetServer> asset_server;  // step 5
    platform::shell::AppFolders folders;                         // step 6
    std::optional<platform::shell::WindowPositioner> positioner;  // step 9
    std::shared_ptr<const updater::Updater> updater;             // step 10
    // Step 11: makes the page-command handler once the shell (and its event bus) exists.
    std::function<platform::shell::CommandHandler(platform::shell::Shell& shell)> command_dispatcher;
    std::shared_ptr<configuration::state::AppState> app_state;  // step 12
    platform::shell::WindowEventHandler window_event_handler;    // step 13
    std::function<core::Result<void>(platform::shell::Shell&)> setup;  // step 14
    std::unique_ptr<platform::shell::Shell> shell;                     // step 15
    // Step 15: log records to the page's console; ends before the shell does.
    std::unique_ptr<core::LogForwarding> log_forwarding;
    int exit_code = 0;  // step 16
};

std::span<const Step<BuilderContext>> builder_steps();

}  // namespace startup
