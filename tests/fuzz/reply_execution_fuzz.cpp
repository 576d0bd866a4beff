// Arbitrary text as the model's reply, parsed and carried out against the
// simulated browser with a recording script layer: whatever a reply says, the
// action it parses into is executed or refused with a text, and nothing
// crashes. Actions that would start processes, write files, reach the network
// or wait for the user are parsed but not executed.
#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "core/clock.hpp"
#include "core/events.hpp"
#include "configuration/state.hpp"
#include "engine/action_parsing/parse_agent_action.hpp"
#include "engine/automation_agent_engine/element_cache_resolver.hpp"
#include "engine/automation_agent_engine/execute_action.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/update_app_state.hpp"
#include "fuzz_check.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "support/script_recorder.hpp"

namespace {

namespace run_state = engine::automation_agent_engine;
using engine::types::ActionType;

// Time that passes at once: a reply asking for a long wait costs nothing.
class InstantClock final : public core::Clock {
public:
    std::chrono::system_clock::time_point now() override { return wall_ + elapsed_; }
    std::chrono::steady_clock::time_point steady_now() override { return steady_ + elapsed_; }
    bool sleep_for(Duration d, std::stop_token stop) override {
        if (stop.stop_requested()) return false;
        elapsed_ += d;
        return true;
    }

private:
    std::chrono::system_clock::time_point wall_ = std::chrono::system_clock::now();
    std::chrono::steady_clock::time_point steady_ = std::chrono::steady_clock::now();
    std::chrono::nanoseconds elapsed_{0};
};

bool is_carried_out_here(ActionType type) {
    switch (type) {
        case ActionType::TerminalRun:
        case ActionType::TerminalBackground:
        case ActionType::WriteFile:
        case ActionType::BrowserConsole:
        case ActionType::FetchPages:
        case ActionType::DelegateToCloud:
        case ActionType::RequestTakeover:
        case ActionType::AskClarification:
            return false;
        default:
            return true;
    }
}

template <class T>
void clear(core::Guarded<T>& guarded) {
    std::lock_guard lock(guarded.mutex);
    guarded.value = T{};
}

struct World {
    std::string fixture = [] {
        std::ifstream in(VESTREL_FUZZ_DESKTOP_FIXTURE);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }();
    InstantClock clock;
    test_support::ScriptRecorder scripts;
    core::AppHandle events;
    configuration::state::AppState store;  // no database: every store call fails with its text
    std::stop_source stop;
};

World& world() {
    static World w;
    return w;
}

// Every logger made so far logs nothing. core::logger_for sets each logger it
// makes to info, so the loggers an input first reaches are silenced after it.
void silence_loggers() {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->set_level(spdlog::level::off); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spdlog::set_level(spdlog::level::off);
    silence_loggers();
    World& w = world();
    core::set_clock(&w.clock);
    platform::script::set_current(&w.scripts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& w = world();
    // Each reply meets the same fresh desktop and an empty run state.
    auto desktop = platform::desktop::SimulatedDesktop::from_json_text(w.fixture);
    FUZZ_CHECK(desktop.has_value());
    platform::desktop::set_current(desktop->get());
    clear(run_state::MEMORY_STORE());
    clear(run_state::APP_STATE());
    clear(run_state::DISPLAY_TO_CACHE_MAP());
    clear(run_state::ELEMENT_CACHE());
    w.scripts.calls.clear();
    const engine::RunContext run{.clock = w.clock,
                                 .desktop = **desktop,
                                 .scripts = w.scripts,
                                 .events = w.events,
                                 .store = w.store,
                                 .stop = w.stop.get_token()};
    run_state::update_app_state(run);

    const auto action =
        engine::action_parsing::parse_agent_action(fuzz::as_text(data, size), run_state::ElementCacheResolver{});
    if (!action) {
        FUZZ_CHECK(!action.error().empty());
    } else if (is_carried_out_here(action->action_type)) {
        const auto outcome = run_state::execute_action(run, *action);
        FUZZ_CHECK(outcome.has_value() || !outcome.error().empty());
    }
    platform::desktop::set_current(nullptr);
    silence_loggers();
    return 0;
}
