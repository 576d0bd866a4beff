#pragma once
// The run slot (run_slot.hpp) shared by the processes that use one data folder,
// the program and the command-line tool: once the slot is told where the
// folder's shared slot is (startup/slot_places.hpp), a run also holds its files
// (core/exclusive_slot.hpp, which neither another user nor a confined command
// can hold) for as long as it holds the run slot, and a start while another
// process's run holds any of them is refused with kRunInProgressText, as a
// start is while a run of this process holds it. Held by something that is not
// a run, or not to be found or taken, the refusal says why. The files are found
// again at each start: only a start needs them, and what decides them (the
// folder's owner and mode) may change while the process lives.
//
//   share_run_slot_across_processes([data_folder] { return run_slot_place(data_folder); });

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/exclusive_slot.hpp"
#include "core/result.hpp"

namespace engine::automation_agent_engine {

inline constexpr std::string_view kRunSlotFileName = "automation_run.hold";

// The files whose write locks make up a data folder's shared run slot, in the
// order they are taken.
using RunSlotFiles = std::vector<std::filesystem::path>;

// The files a start takes, or why none can be.
using RunSlotPlace = std::function<core::Result<RunSlotFiles>()>;

// None: this process's runs only (the start).
void share_run_slot_across_processes(RunSlotPlace place);
RunSlotPlace shared_run_slot_place();

// Takes `files` as a run of any process does: all or none, in their order,
// every folder left as it is, another account's too. None while another holder
// has any.
core::Result<std::optional<std::vector<core::ExclusiveSlot>>> take_run_slot_files(
    const RunSlotFiles& files, const core::ExclusiveSlot::Options& options = {});

// Runs `body` only while no run holds the slot, in this process or in another
// sharing it, and keeps every start out until `body` returns. False (and `body`
// not run) while a run holds it; an error saying why (and `body` not run) when
// the slot can be neither taken nor checked.
core::Result<bool> while_no_run_anywhere(const std::function<void()>& body);

}  // namespace engine::automation_agent_engine
