#include "startup/entry.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "core/runtime.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "startup/early_signals.hpp"
#include "startup/late_signals.hpp"
#include "startup/orderly_exit.hpp"
#include "startup/pending_closes.hpp"
#include "startup/reopen_requests.hpp"
#include "startup/single_instance.hpp"
#include "startup/slot_places.hpp"

namespace startup {

int start(int argc, char** argv, const platform::shell::AssetTable& pages, ShellFactory make_shell) {
    note_exit_signals_until_the_loop_listens();
    auto folder = lock_folder();
    auto lock = folder ? check_single_instance(*folder) : core::Result<HeldLock>(core::fail(folder.error()));
    if (!lock) {
        // Starting again shows the running copy's window; this start ends all the same.
        if (folder && lock.error() == kAlreadyRunning) (void)ask_to_reopen(*folder);
        std::fputs(fmt::format("Error: {}\n", lock.error()).c_str(), stderr);
        return 1;
    }
    hold_lock_file(std::move(*lock));

    BuilderContext builder{.args = std::vector<std::string>(argv, argv + argc),
                           .make_shell = std::move(make_shell),
                           .pages = &pages,
                           .reopen_listener = ReopenListener::open(*folder)};
    auto built = run_steps(builder_steps(), builder, "Builder");
    if (!built) {
        std::fputs(fmt::format("{}\n", built.error()).c_str(), stderr);
        builder.reopen_listener = nullptr;  // its socket goes while the lock is held
        cleanup_lock_file();
        return platform::shell::kFatalExitCode;
    }
    // A run that outlived the quit's wait still holds a runtime thread, which
    // the runtime's shutdown would wait for.
    if (engine::automation_agent_engine::RUN_SLOT().held()) exit_now(builder.exit_code);
    // The run has ended: its row gets its own outcome, not "interrupted" at the next start.
    write_pending_closes_before_exit(*builder.app_state);
    // Its strand and sockets belong to the runtime, which must outlive them.
    builder.reopen_listener = nullptr;
    core::runtime().shutdown();
    // Last: until here a second copy must still find this one running.
    cleanup_lock_file();
    let_the_exit_finish();
    return builder.exit_code;
}

}  // namespace startup
