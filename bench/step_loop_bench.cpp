// Engine time per step of a run: observe, prompt, model call, parse, dispatch
// and record, against the simulated desktop and a loopback model that answers
// at once; the settle waits sleep on a clock that advances by itself. Every
// step types into a field (its settle wait only pauses, so a step observes
// once). The store sits in a RAM folder, or on disk as the second figure (a
// step row is a durable commit). Console logs are off, the run log file is on.
// Times are wall times, as the user waits them: the loopback model's thread
// and the store's waits count, on whatever cores the run is pinned to.
#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "configuration/database.hpp"
#include "core/heap.hpp"
#include "engine/automation_agent_engine/element_cache.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/step_loop.hpp"
#include "engine/automation_agent_engine/update_app_state.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/usage_tracker.hpp"
#include "generated_window.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "repository/automation_repository.hpp"
#include "repository/run_records.hpp"
#include "settings/access.hpp"
#include "support/claude_reply.hpp"
#include "support/manual_clock.hpp"
#include "support/mock_http_server.hpp"
#include "support/test_run.hpp"

namespace {

namespace agent = engine::automation_agent_engine;

constexpr int kStepsPerRun = 10;

// The display number of the first text field of the last observation.
std::size_t first_field() {
    std::lock_guard map_lock(agent::DISPLAY_TO_CACHE_MAP().mutex);
    std::lock_guard cache_lock(agent::ELEMENT_CACHE().mutex);
    const auto& map = agent::DISPLAY_TO_CACHE_MAP().value;
    for (std::size_t n = 0; n < map.size(); ++n)
        if (agent::ELEMENT_CACHE().value[map[n]].role == "AXTextField") return n + 1;
    return 1;
}

// What the run entry point leaves for the loop.
void install_run(test_support::TestRun& run, std::int64_t automation_id) {
    const auto run_id =
        repository::run_records::open_execution_run(run.store, automation_id, std::nullopt).value();
    {
        std::lock_guard lock(agent::AUTOMATION_STATE().mutex);
        agent::AUTOMATION_STATE().value = engine::types::ExecutionState{
            .automation_name = "Bench", .objective = "Fill the form", .automation_id = automation_id};
    }
    {
        std::lock_guard lock(agent::CURRENT_EXECUTION_RUN_ID().mutex);
        agent::CURRENT_EXECUTION_RUN_ID().value = run_id;
    }
    {
        std::lock_guard lock(agent::APP_STATE().mutex);
        agent::APP_STATE().value.reset();
    }
    agent::STEP_NUMBER = 0;
    std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
    engine::usage_tracker::LLM_SESSION().session.emplace("bench", "BASE PROMPT", "Ready to begin.");
    (void)engine::automation_log::init_automation_log_file(automation_id, "Bench");
}

void BM_StepLoop(benchmark::State& state, const char* store_root) {
    core::heap::keep_between_steps();  // as the program's entry does
    const std::filesystem::path folder =
        std::filesystem::path(store_root) / ("vestrel-step-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    setenv("HOME", folder.c_str(), 1);  // the run log file goes under it

    auto desktop = platform::desktop::SimulatedDesktop::from_json_text(
        bench_fixture::generated_tree(static_cast<int>(state.range(0))));
    platform::desktop::set_current(desktop->get());
    test_support::ScopedManualClock process_clock({.auto_advance = true});
    test_support::TestRun run({.auto_advance = true});
    run.store.set_connection(configuration::database::initialize_database(folder / "data").value());
    (void)settings::access::write_setting(run.store, "api_choice", "claude");
    (void)settings::access::write_setting(run.store, "api_key_claude", "key");
    const auto automation_id = run.store
                                   .db([](SQLite::Database& db) {
                                       return repository::automation_repository::save_automation(
                                           db, "Bench", "Fill the form", "", "{ }");
                                   })
                                   .value();

    (void)agent::update_app_state(run.context);
    const std::string type_reply = "TYPE:" + std::to_string(first_field()) + ":hello || fill the field";
    test_support::MockHttpServer server;
    setenv("VESTREL_ANTHROPIC_URL", server.base_url().c_str(), 1);
    std::mutex mutex;
    int answered = 0;
    server.on("POST", "/v1/messages", [&](const test_support::RecordedRequest&) {
        std::lock_guard lock(mutex);
        const int n = answered++;
        const std::string text = n < kStepsPerRun    ? type_reply
                                 : n == kStepsPerRun ? "COMPLETE || done"
                                                     : "Done.";
        return test_support::MockResponse::json(200, test_support::claude_reply(text));
    });

    const auto one_run = [&] {
        answered = 0;
        install_run(run, automation_id);
        return agent::execute_reactive_loop(run.context);
    };
    // One warm-up run creates every logger a run uses; then the console goes quiet.
    (void)one_run();
    spdlog::set_level(spdlog::level::off);
    std::chrono::steady_clock::duration looping{};
    for (auto _ : state) {
        state.PauseTiming();
        server.clear_requests();
        answered = 0;
        install_run(run, automation_id);
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        if (auto ended = agent::execute_reactive_loop(run.context); !ended)
            state.SkipWithError(ended.error().c_str());
        looping += std::chrono::steady_clock::now() - began;
    }
    // Wall milliseconds per step, the closing message's call counted with the
    // last step (the library's rate counters would divide CPU time).
    const double steps = static_cast<double>(state.iterations()) * (kStepsPerRun + 1);
    state.counters["per_step_ms"] =
        std::chrono::duration<double, std::milli>(looping).count() / std::max(steps, 1.0);
    platform::desktop::set_current(nullptr);
    unsetenv("VESTREL_ANTHROPIC_URL");
    std::filesystem::remove_all(folder);
}

void BM_StepLoopStoreInRam(benchmark::State& state) { BM_StepLoop(state, "/dev/shm"); }
void BM_StepLoopStoreOnDisk(benchmark::State& state) { BM_StepLoop(state, "/var/tmp"); }

BENCHMARK(BM_StepLoopStoreInRam)->Arg(500)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepLoopStoreOnDisk)->Arg(500)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
