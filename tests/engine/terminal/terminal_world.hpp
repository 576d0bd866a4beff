#pragma once
// A terminal test world: a temporary home folder (so the policy file and the
// workspace ~/Vestrel are the test's own), a fresh policy, no remembered folder,
// the terminal events and the run's events recorded, and a run context on real
// time (real children) or on a manual clock.
//
//   TerminalWorld world;
//   auto result = executor::execute(world.run, "ls", {}, false);
//   world.events.wait_for("terminal-process-completed");

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "configuration/state.hpp"
#include "core/clock.hpp"
#include "core/events.hpp"
#include "engine/run_context.hpp"
#include "engine/terminal/executor/shared_state.hpp"
#include "engine/terminal/permissions/permissions_store.hpp"
#include "platform/desktop/desktop.hpp"
#include "platform/script/script.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace terminal_test {

// Every event of one or more handles, in order, with waits in real time.
class EventLog {
public:
    struct Event {
        std::string name;
        nlohmann::json payload;
    };

    void listen_to(core::AppHandle& handle) {
        handle.listen_any([this](const std::string& name, const nlohmann::json& payload) {
            std::lock_guard lock(mutex_);
            events_.push_back({name, payload});
            changed_.notify_all();
        });
    }

    std::vector<Event> named(const std::string& name) const {
        std::lock_guard lock(mutex_);
        std::vector<Event> found;
        for (const auto& e : events_)
            if (e.name == name) found.push_back(e);
        return found;
    }

    // The first event of that name whose payload satisfies `match`.
    std::optional<nlohmann::json> wait_for(const std::string& name,
                                           const std::function<bool(const nlohmann::json&)>& match = {},
                                           std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        std::optional<nlohmann::json> hit;
        changed_.wait_for(lock, limit, [&] {
            for (const auto& e : events_)
                if (e.name == name && (!match || match(e.payload))) {
                    hit = e.payload;
                    return true;
                }
            return false;
        });
        return hit;
    }

    // Every event about one process, in order.
    std::vector<Event> of_process(const std::string& process_id) const {
        std::lock_guard lock(mutex_);
        std::vector<Event> found;
        for (const auto& e : events_)
            if (e.payload.is_object() && e.payload.value("process_id", "") == process_id) found.push_back(e);
        return found;
    }

    // The "terminal-output" lines of one process and stream, in order.
    std::vector<std::string> lines(const std::string& process_id, const std::string& stream) const {
        std::vector<std::string> found;
        for (const auto& e : named("terminal-output"))
            if (e.payload["process_id"] == process_id && e.payload["stream"] == stream)
                found.push_back(e.payload["line"]);
        return found;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

class TerminalWorld {
public:
    // `clock` is the run's clock: real time unless a test passes its manual clock.
    explicit TerminalWorld(core::Clock& clock = core::clock())
        : run{.clock = clock,
              .desktop = platform::desktop::current(),
              .scripts = platform::script::current(),
              .events = run_events,
              .store = store,
              .stop = stop.get_token()} {
        engine::terminal::permissions::reset_permissions();
        engine::terminal::executor::reset_terminal_state();
        engine::terminal::executor::reset_claude_cli_session();
        engine::terminal::executor::set_app_handle(terminal_events);
        events.listen_to(*terminal_events);
        events.listen_to(run_events);
    }

    ~TerminalWorld() {
        engine::terminal::executor::set_app_handle(nullptr);
        engine::terminal::executor::reset_terminal_state();
        engine::terminal::executor::reset_claude_cli_session();
        engine::terminal::permissions::reset_permissions();
    }

    std::filesystem::path workspace() const { return home.path() / "Vestrel"; }

    // The policy as a fresh start would read it from the file.
    void reload_policy() const { engine::terminal::permissions::reset_permissions(); }

    test_support::TempDir home;
    test_support::ScopedEnv env{{"HOME", home.path().string()}};
    std::shared_ptr<core::AppHandle> terminal_events = std::make_shared<core::AppHandle>();
    core::AppHandle run_events;
    configuration::state::AppState store;
    std::stop_source stop;
    engine::RunContext run;
    EventLog events;
};

}  // namespace terminal_test
