// Collection of actionable elements through the simulated desktop, per element
// of the application's tree: a snapshot of each window plus the walk.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/collection.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/module_log.hpp"

namespace {

namespace engine = window_details_collector::macos::macos_action_detector_engine;
using nlohmann::json;

// A window of sections, each a heading, a paragraph and a form row of a label,
// a text field, a check box and two buttons: 8 elements per section.
std::string generated_tree(int elements) {
    json sections = json::array();
    for (int i = 0; elements > 1; ++i) {
        std::string n = std::to_string(i);
        sections.push_back(
            {{"role", "AXGroup"},
             {"children",
              {{{"role", "AXHeading"}, {"title", "Section " + n}},
               {{"role", "AXStaticText"}, {"value", "Paragraph text of section " + n}},
               {{"role", "AXGroup"},
                {"children",
                 {{{"role", "AXStaticText"}, {"value", "Label " + n}},
                  {{"role", "AXTextField"}, {"value", "field " + n}},
                  {{"role", "AXCheckBox"}, {"value", i % 2}},
                  {{"role", "AXButton"}, {"title", "Save " + n}}}}}}}});
        elements -= 8;
    }
    json window = {{"role", "AXWindow"}, {"title", "Generated"}, {"children", sections}};
    json fixture = {{"front", "Gen"}, {"applications", {{{"name", "Gen"}, {"pid", 77}, {"windows", {window}}}}}};
    return fixture.dump();
}

void BM_CollectActionableElements(benchmark::State& state) {
    engine::logger()->set_level(spdlog::level::off);
    auto desktop = platform::desktop::SimulatedDesktop::from_json_text(generated_tree(static_cast<int>(state.range(0))));
    platform::desktop::set_current(desktop->get());
    std::size_t collected = 0;
    for (auto _ : state) {
        auto result = engine::get_actionable_elements_by_pid("77");
        collected = result.elements.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["collected"] = static_cast<double>(collected);
    state.counters["per_element"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    platform::desktop::set_current(nullptr);
}
BENCHMARK(BM_CollectActionableElements)->Arg(1500)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
