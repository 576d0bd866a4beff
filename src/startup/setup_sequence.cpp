/*
 * Defines the setup steps as free functions over one shared SetupContext and lists them, with
 * their positions and names, in kSetupSteps; run_setup hands that list to run_steps. The steps
 * talk to each other only through the context: build_quit_menu fills tray_menu for
 * build_tray_icon, and app_state and the shell's handle are handed to the scheduler, the chat bots
 * and the bridge. Several steps pass their work to core::runtime() with spawn, so the UI thread
 * goes on at once. Others throw away the result of what they start and return success, so only a
 * returned error ends the start.
 */
#include "startup/setup_sequence.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "bootstrap/setup_directories.hpp"
#include "core/runtime.hpp"
#include "engine/chat_bot/engine_task_runs.hpp"
#include "engine/clean_up_engine/clean_up.hpp"
#include "engine/cli_probe/cli_probe.hpp"
#include "engine/discord_bot/discord_transport.hpp"
#include "engine/local_scheduler/engine_runs.hpp"
#include "engine/local_scheduler/local_scheduler.hpp"
#include "engine/remote_bridge/bridge_server.hpp"
#include "engine/telegram_bot/telegram_transport.hpp"
#include "engine/terminal/executor/confinement.hpp"
#include "engine/terminal/executor/shared_state.hpp"
#include "startup/desktop_steps.hpp"
#include "startup/shell_handlers.hpp"
#include "startup/single_instance.hpp"
#include "startup/slot_places.hpp"
#include "startup/stop_request_listener.hpp"
#include "startup/store_steps.hpp"
#include "startup/update_check.hpp"

namespace startup {
namespace {

// The menu holds one entry, "quit", and on_tray_menu acts on that id alone, so an item added here
// does nothing until a branch for it is added there.
core::Result<void> build_quit_menu(SetupContext& c) {
    c.tray_menu = {platform::shell::MenuItem{.id = "quit", .label = "Quit", .enabled = true}};
    return {};
}

// Reads tray_menu, so it must follow step 1. The lambdas capture the shell by reference, so the
// shell must outlive the tray, and a failed create_tray is returned and ends the start.
core::Result<void> build_tray_icon(SetupContext& c) {
    auto& shell = c.shell;
    return shell.create_tray(platform::shell::TraySpec{
        .id = "dorvan-main-tray",
        .icon = c.context.app.default_window_icon,
        .menu = c.tray_menu,
        .menu_on_left_click = false,
        .on_menu = [&shell](const std::string& item_id) { on_tray_menu(shell, item_id); },
        .on_event = [&shell](const platform::shell::TrayEvent& event) { on_tray_event(shell, event); },
        .on_no_host = on_no_tray_host,
    });
}

// The whole argument list is searched, so "--minimized" counts at any position: {"vestrel",
// "--minimized"} hides the window, {"vestrel"} shows it. A missing main window is an error and
// ends the start.
core::Result<void> show_or_hide_main_window(SetupContext& c) {
    auto* window = c.shell.window(context::kMainWindowLabel);
    if (!window) return core::fail(fmt::format("Window {} not found", context::kMainWindowLabel));
    bool minimized = std::ranges::find(c.args, "--minimized") != c.args.end();
    return minimized ? window->hide() : window->show();
}

core::Result<void> give_terminal_the_handle(SetupContext& c) {
    engine::terminal::executor::set_app_handle(c.shell.handle());
    // No workspace may hold the data folder, the instance lock or the slots,
    // which the view hides; probed (and logged) at start: whether the kernel
    // confines what runs without a question.
    std::vector<std::filesystem::path> locks;
    {
        // Read under the same mutex that hold_lock_file and cleanup_lock_file take; when no lock
        // is held, locks stays empty and only the data folder is guarded.
        std::lock_guard guard(LOCK_FILE_PATH.mutex);
        if (LOCK_FILE_PATH.held)
            locks = {LOCK_FILE_PATH.held->path, LOCK_FILE_PATH.held->path.parent_path() / kInstanceSlotName};
    }
    // A run_slot_place error only leaves the run slot files out of the hidden places; the step
    // still succeeds.
    if (auto run_slot = run_slot_place(c.shell.app_data_dir()))
        locks.insert(locks.end(), run_slot->begin(), run_slot->end());
    engine::terminal::executor::set_own_places({c.shell.app_data_dir()}, std::move(locks));
    (void)engine::terminal::executor::kernel_confinement();
    return {};
}

// The result of setup_dirs is discarded, so a folder that cannot be made does not stop the start;
// clean_up then runs on the same data folder.
core::Result<void> prepare_data_folders(SetupContext& c) {
    const auto& app_data = c.shell.app_data_dir();
    (void)bootstrap::setup_directories::setup_dirs(app_data.string());
    engine::clean_up_engine::clean_up(app_data);
    return {};
}

core::Result<void> start_scheduler_and_bots(SetupContext& c) {
    namespace scheduler = engine::local_scheduler;
    // app_state is made when SetupContext is built, so this fails only when something has reset
    // it.
    if (!c.app_state) return core::fail("The managed application state is missing");
    scheduler::start_scheduler(
        {.store = c.app_state,
         .runs = std::make_shared<scheduler::EngineRuns>(c.shell.handle(), c.app_state, core::runtime()),
         .runtime = core::runtime()});
    // Both bots start with or without a token: a loop without one waits for it.
    const engine::chat_bot::BotApp bots{
        .store = c.app_state,
        .events = c.shell.handle(),
        .runs = std::make_shared<engine::chat_bot::EngineTaskRuns>(c.shell.handle(), c.app_state, core::runtime()),
    };
    // Both bots receive the same BotApp, and with it one shared EngineTaskRuns; the scheduler has
    // its own EngineRuns over the same state and runtime.
    engine::telegram_bot::start_telegram_bot(bots);
    engine::discord_bot::start_discord_bot(bots);
    return {};
}

core::Result<void> start_cli_probe(SetupContext&) {
    // The probe runs on the runtime, so this step returns before the probe has finished.
    core::runtime().spawn([] { engine::cli_probe::probe_and_cache(); });
    return {};
}

core::Result<void> register_stop_listener(SetupContext& c) {
    listen_for_stop_requests(c.shell.handle());
    return {};
}

core::Result<void> start_update_check(SetupContext& c) {
    // The updater and the handle are copied into the lambda, so they stay alive after the step
    // returns; a null updater skips the check.
    core::runtime().spawn([updater = c.updater, handle = c.shell.handle()] {
        if (updater) check_for_update_on_startup(*updater, *handle);
    });
    return {};
}

// A failed bind is logged and told to the window; the application runs on without a bridge.
core::Result<void> start_remote_bridge(SetupContext& c) {
    namespace bridge = engine::remote_bridge;
    if (!c.app_state) return core::fail("The managed application state is missing");
    auto& runtime = core::runtime();
    // BridgeApp holds references into this pair and also keeps the pair itself in keep_alive, so
    // those references stay valid as long as keep_alive is held.
    auto owned = std::make_shared<std::pair<std::shared_ptr<core::AppHandle>, std::shared_ptr<configuration::state::AppState>>>(
        c.shell.handle(), c.app_state);
    const bridge::BridgeApp app{.events = *owned->first,
                                .store = *owned->second,
                                .runtime = runtime,
                                .runner = std::make_shared<bridge::EngineTaskRunner>(*owned->first, *owned->second, runtime),
                                .keep_alive = owned};
    (void)bridge::start_bridge_server(app, bridge::GLOBAL_BRIDGE_STATE(), {.listen = bridge::bridge_listen_address()});
    return {};
}

// Each number must equal the step's position and match the header's table. The database (9) comes
// before the steps that use it directly or hand it on (10 to 12).
constexpr auto kSetupSteps = std::to_array<Step<SetupContext>>({
    {1, "quit menu", &build_quit_menu},
    {2, "tray icon", &build_tray_icon},
    {3, "initial window", &show_or_hide_main_window},
    {4, "terminal handle", &give_terminal_the_handle},
    {5, "data folders and clean-up", &prepare_data_folders},
    {6, "accessibility monitor", &start_accessibility_monitoring},
    {7, "recorder handle", &give_recorder_the_handle},
    {8, "accessibility thread", &start_accessibility_events},
    {9, "database", &open_database},
    {10, "stale runs interrupted", &interrupt_stale_runs},
    {11, "default roles seeded", &seed_roles},
    {12, "shared connection", &share_connection},
    {13, "permissions", &init_application_permissions},
    {14, "screen-lock monitor", &register_lock_monitor},
    {15, "scheduler and chat bots", &start_scheduler_and_bots},
    {16, "command-line tool probe", &start_cli_probe},
    {17, "model settings", &apply_model_settings},
    {18, "stop-request listener", &register_stop_listener},
    {19, "update check", &start_update_check},
    {20, "remote bridge", &start_remote_bridge},
});

}  // namespace

// The span views a static array, so it stays valid for the whole life of the program.
std::span<const Step<SetupContext>> setup_steps() { return kSetupSteps; }

// "Setup" is the label that run_steps is given for this sequence.
core::Result<void> run_setup(SetupContext& context) { return run_steps(setup_steps(), context, "Setup"); }

}  // namespace startup
