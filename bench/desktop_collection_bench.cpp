// Collection of actionable elements through the simulated desktop, per element
// of the application's tree: a snapshot of each window plus the walk.
#include <benchmark/benchmark.h>

#include "generated_window.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/collection.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/module_log.hpp"

namespace {

namespace engine = window_details_collector::macos::macos_action_detector_engine;

// The argument is the rough element count given to `generated_tree`, whose application has pid 77,
// the pid asked for here.
void BM_CollectActionableElements(benchmark::State& state) {
    engine::logger()->set_level(spdlog::level::off);
    auto fixture = bench_fixture::generated_tree(static_cast<int>(state.range(0)));
    auto desktop = platform::desktop::SimulatedDesktop::from_json_text(fixture);
    // The simulated desktop is installed for the collector and cleared again at the end, before
    // `desktop` goes out of scope.
    platform::desktop::set_current(desktop->get());
    std::size_t collected = 0;
    for (auto _ : state) {
        auto result = engine::get_actionable_elements_by_pid("77");
        collected = result.elements.size();
        benchmark::DoNotOptimize(result);
    }
    // The count from the last iteration shows how many elements the walk actually found.
    state.counters["collected"] = static_cast<double>(collected);
    // With this rate flag and kInvert, the counter reads as seconds per element: for example, 1500
    // elements at 3 ms per iteration gives 2 µs.
    state.counters["per_element"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    platform::desktop::set_current(nullptr);
}
BENCHMARK(BM_CollectActionableElements)->Arg(1500)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
