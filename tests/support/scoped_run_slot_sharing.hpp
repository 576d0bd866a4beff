#pragma once
// The files through which the run slot is shared with other processes, for
// one scope; for tests of start-up code that opens a data folder.
//
//   test_support::ScopedRunSlotSharing run_slot_sharing({});

#include "engine/automation_agent_engine/run_slot_sharing.hpp"
#include "support/scoped.hpp"

namespace test_support {

struct RunSlotSharingSlot {
    using Value = engine::automation_agent_engine::RunSlotFiles;
    Value installed() const { return engine::automation_agent_engine::shared_run_slot_files(); }
    void install(Value files) const {
        engine::automation_agent_engine::share_run_slot_across_processes(std::move(files));
    }
};
using ScopedRunSlotSharing = Scoped<RunSlotSharingSlot>;

}  // namespace test_support
