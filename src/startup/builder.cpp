/*
 * Supplies builder steps 3 to 6 and 9 to 16 as functions over one shared BuilderContext, run in
 * the table's order. The early steps fill the context's fields; steps 11, 13 and 14 only store
 * handlers or closures, because the shell they need does not exist until step 15. Step 15 builds
 * the runtime, the desktop and the shell and hands the stored handlers to it; step 16 runs the
 * event loop and then undoes what step 15 made current, in a fixed order. Each step relies on
 * fields set by the steps before it, so the table's order is part of the contract.
 */
#include "startup/builder.hpp"

#include <array>

#include <nlohmann/json.hpp>

#include "bootstrap/fix_path_env.hpp"
#include "bootstrap/setup_directories.hpp"
#include "commands/command_dispatcher.hpp"
#include "core/log.hpp"
#include "core/running_executable.hpp"
#include "core/runtime.hpp"
#include "platform/shell/app_folders.hpp"
#include "platform/shell/asset_server.hpp"
#include "platform/shell/current_shell.hpp"
#include "startup/backends.hpp"
#include "startup/early_signals.hpp"
#include "startup/late_signals.hpp"
#include "startup/module_log.hpp"
#include "startup/setup_sequence.hpp"
#include "startup/shell_handlers.hpp"
#include "updater/registered_updater.hpp"

namespace startup {
namespace {

// A profile too slow to answer costs the user's PATH, not the start.
core::Result<void> import_login_shell_environment(BuilderContext&) {
    auto imported = bootstrap::fix_path_env::fix_all_vars();
    if (imported) {
        if (imported->warning)
            core::logger_for("Vestrel::startup")
                ->warn("Login shell environment loaded, but {}", *imported->warning);
        return {};
    }
    // Only a timeout is tolerated; any other error ends the start with its debug text.
    if (imported.error().kind() == bootstrap::fix_path_env::Error::Kind::TimedOut) {
        core::logger_for("Vestrel::startup")
            ->warn("Login shell environment not loaded ({}); starting with the inherited environment",
                   imported.error().value());
        return {};
    }
    return core::fail("Failed to load env: " + imported.error().debug_text());
}

core::Result<void> create_built_in_context(BuilderContext& b) {
    // Later steps dereference b.context (steps 6, 10 and 14), so this step must run before them.
    b.context = &context::built_in_context();
    return {};
}

// A port taken by another program costs only the browser view of the front end;
// the window serves its page itself, so the start goes on.
core::Result<void> start_local_asset_server(BuilderContext& b) {
    // b.pages is dereferenced, so the caller must set it before the steps run.
    auto server = platform::shell::AssetServer::start(*b.pages);
    if (!server) {
        core::logger_for("Vestrel::startup")->error("Local asset server not started: {}", server.error());
        return {};
    }
    // Kept in the context so the server lives as long as the builder does.
    b.asset_server = std::move(*server);
    return {};
}

core::Result<void> start_logging(BuilderContext& b) {
    // A failure here ends the start. b.folders is assigned before the folder check below, so step
    // 15 still gets the folders when that check only warns.
    b.folders = TRY(platform::shell::resolve_app_folders(b.context->app.identifier));
    // The log folder lies inside the data folder; both are private.
    if (!bootstrap::setup_directories::create_private_folder(b.folders.log)) {
        core::logger_for("Vestrel::startup")->warn("Cannot create the log folder {}", b.folders.log.string());
        return {};
    }
    core::init_logging(b.folders.log);
    return {};
}

core::Result<void> register_window_positioner(BuilderContext& b) {
    b.positioner.emplace();
    return {};
}

core::Result<void> register_updater(BuilderContext& b) {
    // Without a known executable the updater is still built and registered, with an empty path as
    // its target.
    auto target = core::running_executable();
    if (!target) core::logger_for("Vestrel::startup")->warn("Updates cannot be installed: {}", target.error());
    b.updater = std::make_shared<updater::Updater>(b.context->updater, b.context->package_info.version,
                                                   target.value_or(std::filesystem::path()));
    updater::register_updater(b.updater);
    return {};
}

core::Result<void> register_command_dispatcher(BuilderContext& b) {
    // The closure captures b by reference and reads b.app_state only when step 15 calls it, after
    // step 12 has set it; the BuilderContext must therefore outlive that call.
    b.command_dispatcher = [&b](platform::shell::Shell& shell) {
        return commands::command_dispatcher(*shell.handle(), *b.app_state, core::runtime());
    };
    return {};
}

core::Result<void> register_managed_state(BuilderContext& b) {
    b.app_state = std::make_shared<configuration::state::AppState>();
    return {};
}

core::Result<void> register_window_event_handler(BuilderContext& b) {
    b.window_event_handler = on_window_event;
    return {};
}

core::Result<void> register_setup_sequence(BuilderContext& b) {
    // Unlike the dispatcher, this lambda copies args, the context pointer and both shared pointers
    // now, so steps 4, 10 and 12 must already have set them.
    b.setup = [args = b.args, context = b.context, state = b.app_state,
               updater = b.updater](platform::shell::Shell& shell) {
        // A fresh SetupContext is made on each call, starting with no database.
        SetupContext setup{.shell = shell,
                           .context = *context,
                           .args = args,
                           .tray_menu = {},
                           .app_state = state,
                           .database = nullptr,
                           .updater = updater};
        return run_setup(setup);
    };
    return {};
}

core::Result<void> build(BuilderContext& b) {
    try {
        // Calling core::runtime() here makes an exception thrown while building it end the start
        // with a fixed message, before any shell exists.
        core::runtime();
    } catch (const std::exception&) {
        return core::fail("Failed building the Runtime");
    }
    install_desktop_from_environment();
    b.shell = b.make_shell(b.context->app, b.folders);
    if (!b.shell) return core::fail("Failed to build the application");
    // A run raises the window through it (removed again when the loop ends).
    platform::shell::set_current(b.shell.get());
    b.shell->on_window_event(b.window_event_handler);
    // The dispatcher is optional; without it no page-command handler is installed.
    if (b.command_dispatcher) b.shell->on_page_command(b.command_dispatcher(*b.shell));
    auto* shell = b.shell.get();
    b.log_forwarding = std::make_unique<core::LogForwarding>(
        [shell](std::function<void()> task) { shell->post(std::move(task)); },
        [shell](int level, const std::string& message) {
            shell->handle()->emit("log://log", nlohmann::json{{"level", level}, {"message", message}});
        },
        core::LogForwarding::kWarning);
    return {};
}

// A later start of the application reopens it, as long as the loop runs.
void serve_reopen_requests(BuilderContext& b, platform::shell::Shell& shell) {
    // An error was recorded before the builder started; a null listener means there is nothing to
    // serve and nothing to report.
    if (!b.reopen_listener) {
        log()->warn("Starting Vestrel again cannot show this window: {}", b.reopen_listener.error());
        return;
    }
    if (!*b.reopen_listener) return;
    (*b.reopen_listener)->serve(core::runtime(), [&shell] {
        log()->info("Vestrel was started again: reopening");
        shell.reopen();
    });
}

core::Result<void> run(BuilderContext& b) {
    auto& shell = *b.shell;
    serve_reopen_requests(b, shell);
    const auto setup = [&b, &shell] {
        auto set_up = b.setup(shell);
        // The loop listens for exit signals now; one that came before asks here.
        if (set_up && exit_signal_noted()) shell.exit(0);
        return set_up;
    };
    // shell.run calls setup itself and forwards each run event to on_run_event.
    b.exit_code =
        shell.run(setup, [&shell](platform::shell::RunEvent& event) { on_run_event(shell, event); });
    // At once: the loop's own signal handlers are gone, and the rest of the exit still hears signals.
    end_at_once_on_exit_signals();
    // Teardown order: stop reopen requests, clear the current shell, then drop log forwarding, all
    // while b.shell is still owned by the context.
    if (b.reopen_listener && *b.reopen_listener) (*b.reopen_listener)->stop();
    platform::shell::set_current(nullptr);
    b.log_forwarding.reset();
    return {};
}

// The numbers stay ascending in table order; as examples of the order's dependencies, build (15)
// reads the folders from step 6 and the handlers from steps 11 and 13.
constexpr auto kBuilderSteps = std::to_array<Step<BuilderContext>>({
    {3, "login-shell environment", &import_login_shell_environment},
    {4, "built-in context", &create_built_in_context},
    {5, "local asset server", &start_local_asset_server},
    {6, "logging", &start_logging},
    {9, "window positioner", &register_window_positioner},
    {10, "updater", &register_updater},
    {11, "command dispatcher", &register_command_dispatcher},
    {12, "managed application state", &register_managed_state},
    {13, "window-event handler", &register_window_event_handler},
    {14, "setup sequence", &register_setup_sequence},
    {15, "build", &build},
    {16, "run", &run},
});

}  // namespace

// The span views a namespace-level constexpr array, so it stays valid for the whole program.
std::span<const Step<BuilderContext>> builder_steps() { return kBuilderSteps; }

}  // namespace startup
