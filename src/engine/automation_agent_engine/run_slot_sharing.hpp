#pragma once
// The run slot (run_slot.hpp) shared by the processes that use one data folder,
// the program and the command-line tool: once the slot is told the folder's
// lock file, a run also holds the machine-wide slot named after that file
// (core/exclusive_slot.hpp, which no confined command can hold) for as long as
// it holds the slot, and a start while another process's run holds it is
// refused with kRunInProgressText, as a start is while a run of this process
// holds it. Held by something that is not a run, the refusal says so.
//
//   share_run_slot_across_processes(data_folder / kRunLockFileName);

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace engine::automation_agent_engine {

inline constexpr std::string_view kRunLockFileName = "automation_run.lock";

// None: this process's runs only (the start).
void share_run_slot_across_processes(std::optional<std::filesystem::path> lock_file);
std::optional<std::filesystem::path> run_slot_lock_file();

// Runs `body` only while no run holds the slot, in this process or in another
// sharing it, and keeps every start out until `body` returns. False (and `body`
// not run) while a run holds it or it cannot be held.
bool while_no_run_anywhere(const std::function<void()>& body);

}  // namespace engine::automation_agent_engine
