#pragma once
// The setup sequence: what runs once on the UI thread when the shell's event
// loop is ready, in this fixed order (numbers are the steps' positions):
//
//    1  quit menu               10  stale runs interrupted      17  model settings
//    2  tray icon               11  default roles seeded        18  stop-request listener
//    3  initial window          12  shared connection           19  update check
//    4  terminal handle         13  permissions                 20  remote bridge
//    5  data folders, clean-up  14  screen-lock monitor
//    6  accessibility monitor   15  scheduler and chat bots
//    7  recorder handle         16  command-line tool probe
//    8  accessibility thread
//    9  database
//
// To add a step: write `core::Result<void> fn(SetupContext&)` in your own module,
// include its header in setup_sequence.cpp and add {number, "name", &fn} to the
// list there, at the place its number gives; when it uses what an earlier step
// makes, add that dependency to the start-up order test. An error ends the
// start; a step whose failures are to be ignored logs them and succeeds. State
// that later steps need (the database connection, say) goes into SetupContext.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "configuration/state.hpp"
#include "context/built_in_context.hpp"
#include "core/running_executable.hpp"
#include "platform/shell/shell.hpp"
#include "startup/ordered_steps.hpp"
#include "updater/updater.hpp"

namespace SQLite {
class Database;
}

namespace startup {

struct SetupContext {
    platform::shell::Shell& shell;
    const context::Context& context;
    // The process's arguments, program name first.
    std::vector<std::string> args;
    // Built by step 1 for the tray of step 2.
    std::vector<platform::shell::MenuItem> tray_menu;
    // The managed state; step 12 puts the connection into it.
    std::shared_ptr<configuration::state::AppState> app_state = std::make_shared<configuration::state::AppState>();
    // Opened by step 9, used directly by steps 10 and 11, handed over by step 12.
    std::shared_ptr<SQLite::Database> database;
    // Registered by the builder; step 19 checks for an update with it.
    std::shared_ptr<const updater::Updater> updater =
        std::make_shared<updater::Updater>(context.updater, context.package_info.version,
                                           core::running_executable().value_or(std::filesystem::path()));
};

std::span<const Step<SetupContext>> setup_steps();

// Runs every step in order; the first error ends the sequence.
core::Result<void> run_setup(SetupContext& context);

}  // namespace startup
