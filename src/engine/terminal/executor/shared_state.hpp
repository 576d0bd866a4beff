#pragma once
// State of the terminal executor that outlives one command: the handle through
// which terminal and coding-agent events reach the page, the working folder
// remembered between commands, and the coding-agent session later commands
// resume. Each has its own lock, never held across a wait.

#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <shared_mutex>
#include <string>

#include "core/events.hpp"

namespace engine::terminal::executor {

struct AppHandleSlot {
    std::shared_mutex mutex;
    std::shared_ptr<core::AppHandle> handle;
};
struct TextSlot {
    std::mutex mutex;
    std::optional<std::string> value;
};

inline AppHandleSlot APP_HANDLE;
inline TextSlot LAST_TERMINAL_CWD;
inline TextSlot CLAUDE_CLI_SESSION_ID;

// Stores the handle, replacing an earlier one (waits for emitters in progress).
void set_app_handle(std::shared_ptr<core::AppHandle> handle);
// Forgets the remembered working folder; called when a fresh run starts.
void reset_terminal_state();
// Forgets the coding-agent session; called when a fresh run starts.
void reset_claude_cli_session();

// Emits through the stored handle; without one the event is dropped silently.
void emit_event(const std::string& event, const nlohmann::json& payload);

}  // namespace engine::terminal::executor
