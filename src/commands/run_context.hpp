#pragma once
// The run context of a run a command starts: the process clock, desktop and
// script runner, the application's events and store, and the run's stop token.

#include <stop_token>

#include "commands/app_context.hpp"
#include "engine/run_context.hpp"

namespace commands {

engine::RunContext run_context(const AppContext& app, std::stop_token stop);

}  // namespace commands
