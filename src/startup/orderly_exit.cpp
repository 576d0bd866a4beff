#include "startup/orderly_exit.hpp"

#include <spdlog/spdlog.h>

#include <cstdlib>

#include "core/log.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "startup/module_log.hpp"
#include "startup/single_instance.hpp"

namespace startup {

bool QuitState::on_exit_request(platform::shell::Shell& shell, int code) {
    std::lock_guard lock(mutex_);
    switch (phase_) {
        case Phase::Waited:
            phase_ = Phase::Idle;
            return true;
        case Phase::Stopping:
            log()->warn("Second exit request while the run stops; exiting now");
            exit_now(code);
        case Phase::Idle:
            break;
    }
    if (!engine::automation_agent_engine::RUN_SLOT().held()) return true;
    const double seconds = std::chrono::duration<double>(wait_for_run_).count();
    log()->info("Stopping the running automation before exiting (waiting up to {:g} s)", seconds);
    (void)engine::automation_agent_engine::stop_execution();
    phase_ = Phase::Stopping;
    if (waiter_.joinable()) waiter_.join();
    waiter_ = std::thread([this, &shell, code, seconds] {
        if (!engine::automation_agent_engine::RUN_SLOT().wait_until_free(wait_for_run_))
            log()->warn("The automation did not end within {:g} s; exiting without it", seconds);
        {
            std::lock_guard lock(mutex_);
            phase_ = Phase::Waited;
        }
        // Asked from the UI thread, as every exit request is.
        shell.post([&shell, code] { shell.exit(code); });
    });
    return false;
}

QuitState::~QuitState() {
    if (waiter_.joinable()) waiter_.join();
}

bool exit_may_proceed(platform::shell::Shell& shell, int code) {
    static QuitState state(kQuitWaitForRun);
    return state.on_exit_request(shell, code);
}

void exit_now(int code) {
    cleanup_lock_file();
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace startup
