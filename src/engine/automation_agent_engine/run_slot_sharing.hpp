#pragma once
// The run slot (run_slot.hpp) shared by the processes that use one data folder,
// the program and the command-line tool: once the slot is told the place of the
// folder's shared slot (startup/slot_places.hpp), a run also holds that slot
// (core/exclusive_slot.hpp, which neither another user nor a confined command
// can hold) for as long as it holds the run slot, and a start while another
// process's run holds it is refused with kRunInProgressText, as a start is
// while a run of this process holds it. Held by something that is not a run,
// the refusal says so.
//
//   share_run_slot_across_processes(data_folder / kRunSlotFileName);

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace engine::automation_agent_engine {

inline constexpr std::string_view kRunSlotFileName = "automation_run.hold";

// None: this process's runs only (the start).
void share_run_slot_across_processes(std::optional<std::filesystem::path> place);
std::optional<std::filesystem::path> shared_run_slot_place();

// Runs `body` only while no run holds the slot, in this process or in another
// sharing it, and keeps every start out until `body` returns. False (and `body`
// not run) while a run holds it or it cannot be held.
bool while_no_run_anywhere(const std::function<void()>& body);

}  // namespace engine::automation_agent_engine
