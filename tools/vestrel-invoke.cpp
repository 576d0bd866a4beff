// vestrel-invoke: runs one front-end command without a window.
//
//   vestrel-invoke --data-dir DIR NAME 'JSON'
//
// Opens the database in DIR as the application does, hands the call to the same
// command registry and prints the answer as JSON on standard output (exit 0), or
// the failure text on standard error (exit 1). Logs go to standard error. A
// change to the terminal policy that the call could not save would end with the
// tool: the answer is printed as it stands, and why it was not saved on
// standard error (exit 1).
//
// A call that started a run (play_automation, continue_automation_task,
// execute_remote_task) is followed to the run's end instead, once answered:
// every event emitted since the call began is printed as one line,
// {"event": NAME, "payload": PAYLOAD}, until the run gives the run slot back.
// The exit is 0 when the run ended completed or stopped, else 1 with the run's
// error on standard error. SIGINT, SIGTERM or SIGHUP from the moment the call is
// handed over stops the run or the planning the call has started or starts
// later, as the window's stop button does, whether or not the call has
// answered, and the tool waits for its end; a second one ends the tool at once
// (exit 1), and the run's rows are closed by the next start. One that comes
// while a call that started no run is answered ends the tool once the answer is
// in, as the signal would.
//
//   vestrel-invoke --decode-only < CALLS
//
// Checks calls recorded from the page, one {"cmd": NAME, "args": {...}} a line,
// against the keys of their commands without running any: prints each refusal
// and exits 1 when there was one. The shell's own "plugin:" commands are skipped.

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "commands/app_context.hpp"
#include "commands/command_table.hpp"
#include "commands/decode.hpp"
#include "commands/registry.hpp"
#include "configuration/database.hpp"
#include "configuration/state.hpp"
#include "context/built_in_context.hpp"
#include "core/child_keeper.hpp"
#include "core/events.hpp"
#include "core/heap.hpp"
#include "core/json_parse.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/automation_agent_engine/run_slot_sharing.hpp"
#include "engine/provider_config/apply_model_settings.hpp"
#include "engine/terminal/executor/confinement.hpp"
#include "engine/terminal/permissions/permissions_store.hpp"
#include "platform/shell/app_folders.hpp"
#include "startup/backends.hpp"
#include "startup/single_instance.hpp"
#include "startup/slot_places.hpp"

namespace {

using engine::automation_agent_engine::LaterRunsStop;
using engine::automation_agent_engine::RUN_SLOT;

constexpr auto kAnswerLimit = std::chrono::minutes(10);
// A followed run is stopped after this long, and given this long more to end.
constexpr auto kRunLimit = std::chrono::hours(4);
constexpr auto kStopGrace = std::chrono::minutes(1);
constexpr auto kPollPeriod = std::chrono::milliseconds(100);

std::atomic<int> signals_received{0};
std::atomic<int> last_signal{0};
std::atomic<const std::string*> leaving_text{nullptr};
sem_t first_signal;

// The first signal wakes the watch; a second ends the tool at once, whatever
// holds its threads (the first one's stop included).
void on_signal(int signal) {
    last_signal.store(signal);
    if (signals_received.fetch_add(1) == 0) {
        sem_post(&first_signal);
        return;
    }
    const std::string* text = leaving_text.load();
    (void)!::write(STDERR_FILENO, text->data(), text->size());
    ::_exit(1);
}

// Acts on SIGINT, SIGTERM and SIGHUP from its start, so that a signal is heard
// at once whatever the main thread waits for (a call whose answer waits for its
// run, or the run itself): the first runs `on_first` on the watch's own thread,
// a second prints the leaving text and ends the tool (exit 1). Started before
// the call is handed over, so that none ends the tool while the call takes the
// run slot. Counted signals restart the system calls they interrupt: they are
// meant for the run, not for a call the tool is making. One process-wide watch.
class SignalWatch {
public:
    SignalWatch(std::function<void()> on_first, std::string leaving) : on_first_(std::move(on_first)) {
        leave_with(std::move(leaving));
        sem_init(&first_signal, 0, 0);
        thread_ = std::thread([this] {
            while (sem_wait(&first_signal) != 0) {
            }
            if (!ending_.load()) on_first_();
        });
        struct sigaction counting {};
        counting.sa_handler = on_signal;
        counting.sa_flags = SA_RESTART;
        sigemptyset(&counting.sa_mask);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &counting, nullptr);
    }
    // Signals after it are still counted, and a second still ends the tool.
    ~SignalWatch() {
        ending_.store(true);
        sem_post(&first_signal);
        thread_.join();
    }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // What a second signal prints from now on (a line of its own).
    void leave_with(std::string text) {
        // Never freed: the handler may read the last one while the tool ends,
        // after the watch is gone.
        static auto& texts = *new std::deque<std::string>;
        texts.push_back(std::move(text) + "\n");
        leaving_text.store(&texts.back());
    }
    // The last signal, once one came.
    std::optional<int> heard() const {
        if (signals_received.load() == 0) return std::nullopt;
        return last_signal.load();
    }

private:
    std::function<void()> on_first_;
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

// Ends the tool as `signal` would have without the counting.
[[noreturn]] void end_as(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

int usage() {
    std::fputs("usage: vestrel-invoke --data-dir DIR NAME [JSON]\n       vestrel-invoke --decode-only < CALLS\n",
               stderr);
    return 2;
}

int fail(const std::string& text) {
    std::fputs((text + "\n").c_str(), stderr);
    return 1;
}

const commands::CommandDefinition* definition_of(std::string_view name) {
    for (const auto& definition : commands::command_table()) {
        if (definition.name == name) return &definition;
    }
    return nullptr;
}

// The refusal text for one recorded call, or none when its arguments decode.
// The line is parsed once, depth-limited, and its arguments keep the repeats
// the text showed, as the window's own path keeps them; a key the call itself
// repeats ("cmd" or "args") is refused as a repeated argument is.
std::optional<std::string> refusal_of(const std::string& line) {
    auto call = core::json_parse::parse_checked(line);
    if (!call) return call.error() == core::json_parse::too_deep_text() ? call.error() : "not a recorded call";
    for (const auto& repeat : call->repeated_keys)
        if (repeat.object_path.empty()) return core::json_parse::duplicate_key_text(repeat.key);
    const auto& value = call->value;
    if (!value.is_object() || !value.contains("cmd") || !value["cmd"].is_string()) return "not a recorded call";
    const std::string name = value["cmd"].get<std::string>();
    if (name.starts_with("plugin:")) return std::nullopt;
    const auto* definition = definition_of(name);
    if (definition == nullptr) return commands::not_found_text(name);
    auto args = value.contains("args") ? call->member("args") : core::json_parse::CheckedJson{nlohmann::json::object(), {}};
    auto decoded = commands::decode_args(*definition, commands::Payload::from_checked(std::move(args)));
    if (!decoded) return decoded.error();
    return std::nullopt;
}

int decode_only() {
    int refused = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        if (auto refusal = refusal_of(line)) {
            ++refused;
            std::fputs(fmt::format("{}\n  {}\n", line, *refusal).c_str(), stderr);
        }
    }
    return refused == 0 ? 0 : 1;
}

// The events emitted since the call began, in order, from whichever thread.
class EventLog {
public:
    void add(const std::string& event, const nlohmann::json& payload) {
        std::lock_guard lock(mutex_);
        lines_.push_back(nlohmann::ordered_json{{"event", event}, {"payload", payload}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    void print_new() {
        std::deque<std::string> lines;
        {
            std::lock_guard lock(mutex_);
            lines.swap(lines_);
        }
        for (const auto& line : lines) std::puts(line.c_str());
        std::fflush(stdout);
    }

private:
    std::mutex mutex_;
    std::deque<std::string> lines_;
};

void stop_run(commands::Registry& registry) {
    commands::Call call{"stop_automation", commands::Payload(), commands::AnswerChannel([](auto&&) {})};
    registry.dispatch(call);
}

// The first signal: a run of the call holding the slot is stopped as the
// window's stop button stops it, and one the call has yet to start is stopped
// from its admission.
void stop_the_call(commands::Registry& registry, LaterRunsStop& runs_of_the_call) {
    if (runs_of_the_call.holds_slot()) stop_run(registry);
    runs_of_the_call.stop();
}

// Prints the run's events until it gives the run slot back; its exit code.
int follow_run(commands::Registry& registry, EventLog& events, core::Runtime& runtime) {
    auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    bool stopped_at_limit = false;
    while (!RUN_SLOT().wait_until_free(kPollPeriod)) {
        events.print_new();
        if (std::chrono::steady_clock::now() < deadline) continue;
        if (stopped_at_limit) {
            events.print_new();
            fail("The run did not end after it was stopped");
            std::_Exit(1);  // the run still holds its thread; do not wait for it at shutdown
        }
        fail(fmt::format("The run took longer than {} hours; stopping it", kRunLimit.count()));
        stop_run(registry);
        stopped_at_limit = true;
        deadline = std::chrono::steady_clock::now() + kStopGrace;
    }
    events.print_new();
    runtime.shutdown();
    const auto finished = RUN_SLOT().last_finished();
    if (finished && finished->outcome) return 0;
    return fail(finished ? finished->outcome.error() : std::string("The run ended without an outcome"));
}

}  // namespace

int main(int argc, char** argv) {
    core::heap::keep_between_steps();
    if (argc == 2 && std::string_view(argv[1]) == "--decode-only") return decode_only();
    if (argc < 4 || argc > 5 || std::string_view(argv[1]) != "--data-dir") return usage();
    const std::string data_dir = argv[2];
    const std::string name = argv[3];
    const std::string payload_text = argc == 5 ? argv[4] : "{}";
    core::process::prepare_keepers();
    core::log_console_to_stderr();

    auto payload = commands::Payload::parse(payload_text);
    if (!payload) return fail(fmt::format("Invalid JSON payload: {}", payload.error()));

    configuration::state::AppState state;
    core::AppHandle events;
    commands::AppContext app(events, state);
    core::Runtime runtime(2);
    commands::Registry registry(commands::command_table(), app, runtime);
    if (registry.find(name) == nullptr) return fail(commands::not_found_text(name));

    auto connection = configuration::database::initialize_database(std::filesystem::path(data_dir));
    if (!connection) return fail(connection.error());
    state.set_connection(std::move(*connection));
    // No workspace may hold this data folder, nor the window's, nor its instance lock, nor the slots.
    std::vector<std::filesystem::path> data_folders{data_dir};
    if (auto window = platform::shell::resolve_app_folders(context::kAppIdentifier)) data_folders.push_back(window->data);
    std::vector<std::filesystem::path> locks;
    if (auto run_slot = startup::run_slot_place(data_dir)) locks = std::move(*run_slot);
    if (auto folder = startup::lock_folder())
        locks.insert(locks.end(), {*folder / startup::kLockFileName, *folder / startup::kInstanceSlotName});
    engine::terminal::executor::set_own_places(std::move(data_folders), std::move(locks));
    // One run at a time across every process on this data folder, the program's
    // included; only a call that starts a run needs the slot.
    engine::automation_agent_engine::share_run_slot_across_processes(
        [data_dir] { return startup::run_slot_place(data_dir); });
    // Credentials are read where the application keeps them, the desktop is
    // the one the application would act on, and runs use the stored models.
    startup::init_secret_store();
    startup::install_desktop_from_environment();
    engine::provider_config::migrate_and_apply_model_settings(state);

    EventLog emitted;
    events.listen_any(
        [&](const std::string& event, const nlohmann::json& payload) { emitted.add(event, payload); });

    std::promise<core::Result<nlohmann::ordered_json>> answered;
    auto answer = answered.get_future();
    commands::Call call{name, std::move(*payload), commands::AnswerChannel([&](auto&& result) {
                            answered.set_value(std::move(result));
                        })};
    LaterRunsStop runs_of_the_call(RUN_SLOT());
    SignalWatch signals([&] { stop_the_call(registry, runs_of_the_call); },
                        fmt::format("Exiting without waiting for {} to answer", name));
    registry.dispatch(call);
    if (answer.wait_for(kAnswerLimit) != std::future_status::ready) {
        fail(fmt::format("{} did not answer within {} minutes", name, kAnswerLimit.count()));
        std::_Exit(1);  // the task still runs; do not wait for it at shutdown
    }
    auto result = answer.get();
    if (runs_of_the_call.admitted_any()) {
        signals.leave_with("Exiting without waiting for the run to end");
        return follow_run(registry, emitted, runtime);
    }
    if (auto signal = signals.heard()) end_as(*signal);
    runtime.shutdown();
    if (!result) return fail(result.error());
    std::puts(result->dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    if (auto unsaved = engine::terminal::permissions::PERMISSIONS.unsaved_change())
        return fail("The change to the terminal policy is lost with this call: " + *unsaved);
    return 0;
}
