// What the kernel's boundary adds to a command's start: `true` run through the
// process runner as a command that runs without a question (through the helper:
// the socket filter, the subreaper, Landlock, a private temporary folder) and
// as one the user approved (the shell alone), each started and waited for one
// at a time. Each repetition is one command; compare the medians.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "configuration/state.hpp"
#include "core/clock.hpp"
#include "core/events.hpp"
#include "engine/run_context.hpp"
#include "engine/terminal/executor/confinement.hpp"
#include "engine/terminal/executor/module_log.hpp"
#include "engine/terminal/executor/runner.hpp"
#include "engine/terminal/executor/working_folder.hpp"
#include "engine/terminal/permissions/module_log.hpp"
#include "platform/desktop/desktop.hpp"
#include "platform/script/script.hpp"

namespace {

namespace executor = engine::terminal::executor;

// A home of its own, so that the workspace and the policy are the benchmark's.
const std::string& bench_home() {
    static const std::string home = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vestrel-bench-XXXXXX").string();
        ::mkdtemp(pattern.data());
        ::setenv("HOME", pattern.c_str(), 1);
        return pattern;
    }();
    return home;
}

void run_true(benchmark::State& state, bool confined) {
    bench_home();
    executor::logger()->set_level(spdlog::level::off);
    engine::terminal::permissions::logger()->set_level(spdlog::level::off);
    if (confined && !executor::kernel_confinement().available()) {
        state.SkipWithError("commands cannot be confined here");
        return;
    }
    core::AppHandle events;
    configuration::state::AppState store;
    const engine::RunContext run{.clock = core::clock(),
                                 .desktop = platform::desktop::current(),
                                 .scripts = platform::script::current(),
                                 .events = events,
                                 .store = store,
                                 .stop = {}};
    const executor::ExecutionOptions options{.timeout_secs = 30};
    const engine::terminal::permissions::ResolvedCommand resolved{
        .executable = "true",
        .command = "true",
        .given_command = "true",
        .start_folder = executor::choose_start_folder(std::nullopt),
        .confined = confined,
        .approved_by_user = !confined};
    for (auto _ : state) {
        const auto result = executor::run_command(run, resolved, options, false);
        if (!result.success) state.SkipWithError(result.error.value_or("the command failed").c_str());
    }
}

void BM_StartConfined(benchmark::State& state) { run_true(state, true); }
void BM_StartApproved(benchmark::State& state) { run_true(state, false); }

BENCHMARK(BM_StartApproved)->Iterations(1)->Repetitions(300)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartConfined)->Iterations(1)->Repetitions(300)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
