#pragma once
// Where the run slot is shared with other processes, for one scope; for tests
// of start-up code that opens a data folder.
//
//   test_support::ScopedRunSlotSharing run_slot_sharing({});
//   test_support::ScopedRunSlotSharing sharing{test_support::fixed_run_slot_place(files)};

#include <utility>

#include "engine/automation_agent_engine/run_slot_sharing.hpp"
#include "support/scoped.hpp"

namespace test_support {

struct RunSlotSharingSlot {
    using Value = engine::automation_agent_engine::RunSlotPlace;
    Value installed() const { return engine::automation_agent_engine::shared_run_slot_place(); }
    void install(Value place) const {
        engine::automation_agent_engine::share_run_slot_across_processes(std::move(place));
    }
};
using ScopedRunSlotSharing = Scoped<RunSlotSharingSlot>;

// The same files at every start, as a process sees them that found them once.
inline engine::automation_agent_engine::RunSlotPlace fixed_run_slot_place(
    engine::automation_agent_engine::RunSlotFiles files) {
    return [files = std::move(files)] {
        return core::Result<engine::automation_agent_engine::RunSlotFiles>(files);
    };
}

}  // namespace test_support
