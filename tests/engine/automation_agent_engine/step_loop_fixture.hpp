/*
 * SetUp loads the simulated browser fixture and opens a store in the temporary folder with Claude
 * chosen and a key saved. It records each event under the fixture mutex and answers each request
 * to the messages endpoint with the next scripted reply, then with WAIT:1 || more once the script
 * runs out. A test calls install_run before playing the loop, then reads what happened through the
 * event, step, table and run-row helpers. stop_during_the_first_action instead plays the loop on
 * its own clock and stop token, sharing the bench's desktop, store and events. TearDown drops the
 * conversation and resets run, accessibility and memory state.
 */
#pragma once
// The step loop's test bench: the simulated browser, a loopback server speaking
// the Claude messages format (replies scripted in order, each request seen by
// `on_request`), a store in a temporary folder, test clocks that move by
// themselves, every event recorded; install_run leaves the run's state as the
// run entry point leaves it.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <thread>

#include "configuration/database.hpp"
#include "engine/automation_agent_engine/element_cache.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/update_app_state.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "engine/usage_tracker.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"
#include "repository/run_records.hpp"
#include "settings/access.hpp"
#include "support/accessibility_state_reset.hpp"
#include "support/claude_reply.hpp"
#include "support/manual_clock.hpp"
#include "support/mock_http_server.hpp"
#include "support/run_state_reset.hpp"
#include "support/scoped_desktop.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/temp_run_log.hpp"
#include "support/test_paths.hpp"
#include "support/test_run.hpp"
#include "support/wait_until.hpp"
#include "support/whole_log.hpp"

namespace step_loop_test {

using namespace engine::automation_agent_engine;
using json = nlohmann::json;
using test_support::claude_reply;
using test_support::MockResponse;
using test_support::RecordedRequest;

// One recorded event: its name and payload, copied in as the listener receives them.
struct Event {
    std::string name;
    json payload;
};

class StepLoop : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::reset_run_state();
        test_support::reset_accessibility_state();
        auto loaded = platform::desktop::SimulatedDesktop::from_file((test_support::suite_dir("desktop") / "fixtures" / "browser.json").string());
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        desktop.emplace(std::move(*loaded));
        // The store's database file lives under this test's temporary folder.
        run.store.set_connection(configuration::database::initialize_database(dir / "data").value());
        ASSERT_TRUE(settings::access::write_setting(run.store, "api_choice", "claude"));
        ASSERT_TRUE(settings::access::write_setting(run.store, "api_key_claude", "key-1"));
        run.events.listen_any([this](const std::string& name, const json& payload) {
            std::lock_guard lock(mutex);
            events.push_back({name, payload});
        });
        // The request index is taken and advanced under the mutex, so requests arriving together
        // get distinct replies. on_request runs after the lock is released, so it may call names
        // or named, which take the same non-recursive mutex.
        server.on("POST", "/v1/messages", [this](const RecordedRequest& request) {
            std::size_t n = 0;
            {
                std::lock_guard lock(mutex);
                n = answered++;
            }
            if (on_request) on_request(n, request);
            // Past the script, every request is answered with a wait, so the loop keeps stepping
            // until something stops it.
            return MockResponse::json(200, claude_reply(n < replies.size() ? replies[n] : "WAIT:1 || more"));
        });
    }
    void TearDown() override {
        {
            // The conversation is dropped under its own mutex, so a later loan finds none until
            // install_run makes one.
            std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
            engine::usage_tracker::LLM_SESSION().session.reset();
        }
        test_support::reset_run_state();
        test_support::reset_accessibility_state();
        engine::memory_manager::clear_memory();
    }

    // What the run entry point leaves for the loop.
    void install_run() {
        // The automation is saved first because the execution run is opened against its id.
        const auto automation_id = run.store
                                       .db([&](SQLite::Database& db) {
                                           return repository::automation_repository::save_automation(
                                               db, "Sign up", "Sign up for the newsletter", "", "{ }");
                                       })
                                       .value();
        run_id = repository::run_records::open_execution_run(run.store, automation_id, std::nullopt).value();
        {
            std::lock_guard lock(AUTOMATION_STATE().mutex);
            AUTOMATION_STATE().value =
                engine::types::ExecutionState{.automation_name = "Sign up",
                                              .objective = "Sign up for the newsletter",
                                              .status = "In progress",
                                              .automation_id = automation_id};
        }
        {
            std::lock_guard lock(CURRENT_EXECUTION_RUN_ID().mutex);
            CURRENT_EXECUTION_RUN_ID().value = run_id;
        }
        STEP_NUMBER = 0;
        std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
        // The conversation starts with BASE PROMPT as its system prompt and Ready to begin. as its
        // first user message.
        engine::usage_tracker::LLM_SESSION().session.emplace("run-1", "BASE PROMPT", "Ready to begin.");
    }

    // What `loop` logs: every logger's records and the run log file, which is
    // open while it runs.
    struct Logged {
        std::string log, run_log;
    };
    Logged logged(const std::function<void()>& loop) {
        test_support::TempRunLog run_log(7, "Sign in");
        EXPECT_TRUE(run_log.opened());
        Logged logged;
        {
            test_support::WholeLog log;
            loop();
            // The run log file is closed while the whole-log capture is still open, so anything
            // written on closing is captured, and before the file is read.
            engine::automation_log::close_automation_log_file();
            logged.log = log.text();
        }
        logged.run_log = test_support::read_file(run_log.path());
        return logged;
    }

    // The display number of the first element whose cached record satisfies `wanted`.
    template <class Wanted>
    std::size_t number_of(Wanted wanted) {
        // Refreshes the element cache and display map first, so the numbers come from the current
        // screen; display number n+1 is map[n], an index into the cache.
        update_app_state(run.context);
        std::lock_guard map_lock(DISPLAY_TO_CACHE_MAP().mutex);
        std::lock_guard cache_lock(ELEMENT_CACHE().mutex);
        const auto& map = DISPLAY_TO_CACHE_MAP().value;
        for (std::size_t n = 0; n < map.size(); ++n)
            if (wanted(ELEMENT_CACHE().value[map[n]])) return n + 1;
        // Returns 0, a number no element has, after recording a failure, so the test goes on.
        ADD_FAILURE() << "no such element";
        return 0;
    }
    // The display number of the Submit button, as the first observation numbers it.
    std::size_t submit_number() {
        return number_of([](const auto& element) { return element.title == "Submit"; });
    }

    // Copies are taken under the mutex because the listener may append from the loop's thread
    // while a test reads.
    std::vector<std::string> names() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.name);
        return out;
    }
    std::vector<Event> named(const std::string& name) {
        std::lock_guard lock(mutex);
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.name == name) out.push_back(e);
        return out;
    }
    std::vector<entity::automation_execution::AutomationExecutionStep> steps() {
        return repository::run_records::list_run_steps(run.store, run_id).value();
    }
    // Every value of every table of the store, one a line.
    std::string every_table() {
        // Dumps every column of every row of every table as text, with table names taken from
        // sqlite_master and quoted, so a test can search the whole store with one find.
        return run.store
            .db([](SQLite::Database& db) -> core::Result<std::string> {
                std::vector<std::string> names;
                SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
                while (tables.executeStep()) names.push_back(tables.getColumn(0).getString());
                std::string out;
                for (const auto& name : names) {
                    SQLite::Statement rows(db, "SELECT * FROM \"" + name + "\"");
                    while (rows.executeStep())
                        for (int i = 0; i < rows.getColumnCount(); ++i)
                            out += rows.getColumn(i).getString() + "\n";
                }
                return out;
            })
            .value();
    }
    entity::automation_execution::AutomationExecutionRun run_row() {
        return run.store
            .db([&](SQLite::Database& db) {
                return repository::automation_execution_repository::get_execution_run_by_id(db, run_id);
            })
            .value()
            .value();
    }
    // Plays `loop` on this bench's store and events with a clock the test moves:
    // before the first step event every sleep passes a second at a time (a
    // sleeper then is not the step's action, as the event comes first); the
    // first sleep after it, the step's action, gets `into_action`, then a stop.
    void stop_during_the_first_action(const std::function<void(const engine::RunContext&)>& loop,
                                      std::chrono::nanoseconds into_action) {
        // A clock of its own, so this loop's time moves only when the wait below advances it.
        test_support::ManualClock clock;
        std::stop_source stop;
        const engine::RunContext context{.clock = clock,
                                         .desktop = run.context.desktop,
                                         .scripts = run.context.scripts,
                                         .events = run.events,
                                         .store = run.store,
                                         .stop = stop.get_token()};
        std::jthread playing([&] { loop(context); });
        // Each poll advances a second while a sleeper waits and no step event has come; once the
        // event appears, it waits for the sleeper that is the step's action. If none comes, the
        // stop still follows and the failure is reported after the join.
        const bool in_action = test_support::wait_until([&] {
            if (clock.wait_for_sleepers(1, std::chrono::milliseconds(1)) && named("automation_step").empty())
                clock.advance(std::chrono::seconds(1));
            return !named("automation_step").empty();
        }) && clock.wait_for_sleepers(1);
        if (in_action) clock.advance(into_action);
        stop.request_stop();
        // Joined before returning, so the loop has ended before the test reads the desktop, store
        // or events.
        playing.join();
        EXPECT_TRUE(in_action) << "the step's action never slept";
    }
    std::size_t presses_of(const std::string& fixture_id) {
        // Counts desktop log lines that are exactly a successful press of this fixture element.
        return std::ranges::count((*desktop)->log(), "action AXPress " + fixture_id + " ok");
    }

    test_support::ScopedManualClock process_clock{{.auto_advance = true}};
    std::optional<test_support::ScopedDesktop> desktop;
    test_support::MockHttpServer server;
    // Declared after server because members are built in order, and this reads the server's base
    // URL to point the API URL setting at the loopback server.
    test_support::ScopedEnv url{{"VESTREL_ANTHROPIC_URL", server.base_url()}};
    test_support::TempDir dir;
    test_support::TestRun run{{.auto_advance = true}};
    std::int64_t run_id = 0;
    std::mutex mutex;
    std::vector<Event> events;
    std::vector<std::string> replies;
    // Counts the requests answered so far and is the index of the next scripted reply.
    std::size_t answered = 0;
    // Optional; called with each request's index and the request itself, outside the mutex.
    std::function<void(std::size_t, const RecordedRequest&)> on_request;
};

}  // namespace step_loop_test
