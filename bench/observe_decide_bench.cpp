// One step's observation and decision prompt for a front application of N
// elements: the observation stage over the simulated desktop (collection, value
// dump, element lines, cache), then the incremental and the stateless prompt.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <mutex>

#include "configuration/state.hpp"
#include "core/clock.hpp"
#include "core/events.hpp"
#include "engine/automation_agent_engine/decision_prompt.hpp"
#include "engine/automation_agent_engine/element_list.hpp"
#include "engine/automation_agent_engine/incremental_prompt.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/update_app_state.hpp"
#include "generated_window.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "platform/script/script.hpp"

namespace {

namespace agent = engine::automation_agent_engine;

// Element records as the collector hands them over, without the desktop.
std::vector<agent::ActionableElement> generated_elements(int count) {
    std::vector<agent::ActionableElement> elements;
    for (int i = 0; i < count; ++i) {
        agent::ActionableElement e;
        e.role = i % 4 == 0 ? "AXTextField" : "AXButton";
        e.title = "Item " + std::to_string(i);
        e.value = i % 4 == 0 ? std::string(120, 'v') : "";
        e.group_label = "Section " + std::to_string(i / 8);
        elements.push_back(std::move(e));
    }
    return elements;
}

// After one warm-up pass has created every logger the pass uses.
void quiet() { spdlog::set_level(spdlog::level::off); }

struct Run {
    core::AppHandle events;
    configuration::state::AppState store;
    engine::RunContext context{.clock = core::clock(),
                               .desktop = platform::desktop::current(),
                               .scripts = platform::script::current(),
                               .events = events,
                               .store = store,
                               .stop = {}};
};

void clear_app_state() {
    std::lock_guard lock(agent::APP_STATE().mutex);
    agent::APP_STATE().value.reset();
}

void BM_ObserveThenIncrementalPrompt(benchmark::State& state) {
    auto fixture = bench_fixture::generated_tree(static_cast<int>(state.range(0)));
    auto desktop = platform::desktop::SimulatedDesktop::from_json_text(fixture);
    platform::desktop::set_current(desktop->get());
    Run run;
    (void)agent::update_app_state(run.context);
    quiet();
    std::size_t lines = 0, prompt_bytes = 0;
    for (auto _ : state) {
        clear_app_state();
        const auto observed = agent::update_app_state(run.context);
        const auto prompt = agent::create_incremental_prompt(observed, std::nullopt);
        lines = observed.elements.size();
        prompt_bytes = prompt.size();
        benchmark::DoNotOptimize(prompt);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["prompt_bytes"] = static_cast<double>(prompt_bytes);
    platform::desktop::set_current(nullptr);
}
BENCHMARK(BM_ObserveThenIncrementalPrompt)->Arg(500)->Arg(10000)->Unit(benchmark::kMillisecond);

// The rendering alone (the collector caps a window at 2,500 elements; the
// renderer and the prompts take any number).
void BM_ElementLinesAndPrompts(benchmark::State& state) {
    quiet();
    const auto elements = generated_elements(static_cast<int>(state.range(0)));
    engine::types::ExecutionState execution{.automation_name = "Bench"};
    for (auto _ : state) {
        engine::types::AppState observed;
        observed.active_app = "Gen";
        observed.elements = agent::build_element_list(elements).lines;
        auto incremental = agent::render_incremental_prompt(observed, std::nullopt, {});
        auto stateless = agent::render_action_decision_prompt(execution, observed, {});
        benchmark::DoNotOptimize(incremental);
        benchmark::DoNotOptimize(stateless);
    }
}
BENCHMARK(BM_ElementLinesAndPrompts)->Arg(500)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
