/*
 * Stores the handle that events reach the page through and resets the remembered folder and
 * coding-agent session, each under its own slot's lock.
 */
#include "engine/terminal/executor/shared_state.hpp"

namespace engine::terminal::executor {

void set_app_handle(std::shared_ptr<core::AppHandle> handle) {
    std::unique_lock lock(APP_HANDLE.mutex);
    APP_HANDLE.handle = std::move(handle);
}

void reset_terminal_state() {
    std::lock_guard lock(LAST_TERMINAL_CWD.mutex);
    LAST_TERMINAL_CWD.value.reset();
}

void reset_claude_cli_session() {
    std::lock_guard lock(CLAUDE_CLI_SESSION_ID.mutex);
    CLAUDE_CLI_SESSION_ID.value.reset();
}

void emit_event(const std::string& event, const nlohmann::json& payload) {
    // A shared lock lets several emitters run at once; set_app_handle's exclusive lock waits for
    // them.
    std::shared_lock lock(APP_HANDLE.mutex);
    if (APP_HANDLE.handle) APP_HANDLE.handle->emit(event, payload);
}

}  // namespace engine::terminal::executor
