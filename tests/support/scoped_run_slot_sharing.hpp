#pragma once
// The place through which the run slot is shared with other processes, for
// one scope; for tests of start-up code that opens a data folder.
//
//   test_support::ScopedRunSlotSharing run_slot_sharing(std::nullopt);

#include <filesystem>
#include <optional>

#include "engine/automation_agent_engine/run_slot_sharing.hpp"
#include "support/scoped.hpp"

namespace test_support {

struct RunSlotSharingSlot {
    using Value = std::optional<std::filesystem::path>;
    Value installed() const { return engine::automation_agent_engine::shared_run_slot_place(); }
    void install(Value file) const {
        engine::automation_agent_engine::share_run_slot_across_processes(std::move(file));
    }
};
using ScopedRunSlotSharing = Scoped<RunSlotSharingSlot>;

}  // namespace test_support
