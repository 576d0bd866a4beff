// The run slot one data folder shares between processes: one run at a time
// whatever the processes' environment, and whatever moment a taker in another
// process is killed at.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/automation_agent_engine/run_slot.hpp"
#include "startup/slot_places.hpp"
#include "support/folder_states.hpp"
#include "support/scoped_env.hpp"
#include "support/scoped_run_slot_sharing.hpp"
#include "support/stopped_taker.hpp"
#include "support/takers_at_once.hpp"
#include "support/temp_dir.hpp"

namespace startup {
namespace {

namespace fs = std::filesystem;
using engine::automation_agent_engine::kRunInProgressText;
using engine::automation_agent_engine::RUN_SLOT;
using engine::automation_agent_engine::take_run_slot_files;

// Whether a run of this process is admitted now; given back at once.
bool run_admitted() {
    auto run = RUN_SLOT().take();
    if (!run) {
        EXPECT_EQ(run.error(), kRunInProgressText);
        return false;
    }
    std::move(*run).give_back({});
    return true;
}

// A run started from another runtime and temporary folder (cron, a terminal
// of another session) meets the window's run on a data folder others may
// enter, as on one that is the user's alone.
TEST(SharedRunSlot, ProcessesWithOtherRuntimeAndTemporaryFoldersRunOneAtATime) {
    for (const mode_t mode : {0755, 01777, 0700}) {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        test_support::TempDir data, runtime, temporary, other_runtime, other_temporary;
        ::chmod(data.path().c_str(), mode);
        const auto place_with = [&](const test_support::TempDir& runtime, const test_support::TempDir& temporary) {
            test_support::ScopedEnv env(
                {{"XDG_RUNTIME_DIR", runtime.path().string()}, {"TMPDIR", temporary.path().string()}});
            return run_slot_place(data.path());
        };
        const auto place = place_with(runtime, temporary);
        ASSERT_TRUE(place) << place.error();
        test_support::ScopedRunSlotSharing sharing{test_support::fixed_run_slot_place(*place)};
        {
            test_support::StoppedTaker other(
                [&](const core::ExclusiveSlot::Options&) {
                    auto other_place = place_with(other_runtime, other_temporary);
                    if (!other_place) return 'e';
                    engine::automation_agent_engine::share_run_slot_across_processes(
                        test_support::fixed_run_slot_place(*other_place));
                    auto run = RUN_SLOT().take();
                    if (!run) return 'e';
                    new engine::automation_agent_engine::RunLease(std::move(*run));  // held until killed
                    return 'w';
                },
                1 << 20);
            ASSERT_EQ(other.answer(), 'w');
            EXPECT_FALSE(run_admitted()) << "two runs at once";
        }
        EXPECT_TRUE(run_admitted()) << "free once the other process ended";
        struct stat info {};
        ASSERT_EQ(::stat(data.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode) << "the data folder keeps its mode";
        for (const auto& file : *place)
            if (file.parent_path() != data.path()) fs::remove(file);
    }
}

// A taker of the run slot in another process, stopped at each system call of
// its taking or once it holds, then killed there: a run here is admitted
// exactly when that taker does not hold, at most one holds, and once the
// taker is gone the next run goes on.
TEST(SharedRunSlot, ATakerKilledAtAnyMomentLeavesOneRun) {
    test_support::TempDir data;
    const auto place = run_slot_place(data.path());
    ASSERT_TRUE(place) << place.error();
    test_support::ScopedRunSlotSharing sharing{test_support::fixed_run_slot_place(*place)};
    bool reached_a_call = true;
    for (int stop_at = 0; reached_a_call; ++stop_at) {
        SCOPED_TRACE(testing::Message() << "stopped at call " << stop_at);
        test_support::StoppedTaker taker(
            [&](const core::ExclusiveSlot::Options& options) {
                return test_support::answer_of(take_run_slot_files(*place, options));
            },
            stop_at);
        reached_a_call = taker.stopped_within();
        auto run = RUN_SLOT().take();
        ASSERT_EQ(static_cast<bool>(run), !taker.holds()) << (run ? "two runs" : run.error());
        if (!run) {
            EXPECT_EQ(run.error(), kRunInProgressText);
        }
        taker.end();
        if (run) {
            auto other = take_run_slot_files(*place);
            ASSERT_TRUE(other) << other.error();
            EXPECT_FALSE(*other) << "the run holds the slot alone";
            std::move(*run).give_back({});
        }
        EXPECT_TRUE(run_admitted()) << "free once the holders are gone";
    }
}

// A taker that saw the data folder at one owner and mode, stopped at each
// system call of its taking or once it holds, and a run here that sees another
// (every pair, both ways): never two holders; let go on, exactly one of the two
// holds (neither waits for the other, nor refuses the other for good); killed,
// the next run goes on.
TEST(SharedRunSlot, TakersThatSawDifferentOwnersOrModesNeverBothRunNorKeepEachOtherOut) {
    const auto seen = test_support::folder_states({0700, 0755, 0777, 01777});
    test_support::TempDir data, slot_root;
    const auto places_at = [&](const test_support::FolderState& folder) {
        EXPECT_TRUE(test_support::give(data.path(), folder));
        return run_slot_place(data.path(), slot_root.path());
    };
    for (const auto& taker_saw : seen) {
        for (const auto& start_saw : seen) {
            const auto taker_places = places_at(taker_saw);
            ASSERT_TRUE(taker_places) << taker_places.error();
            const auto places = places_at(start_saw);
            ASSERT_TRUE(places) << places.error();
            test_support::ScopedRunSlotSharing sharing{test_support::fixed_run_slot_place(*places)};
            bool reached_a_call = true;
            for (int stop_at = 0; reached_a_call; ++stop_at) {
                for (const bool killed : {true, false}) {
                    SCOPED_TRACE(testing::Message()
                                 << "taker saw " << taker_saw << "; start saw " << start_saw
                                 << "; stopped at call " << stop_at << ", killed " << killed);
                    test_support::StoppedTaker taker(
                        [&](const core::ExclusiveSlot::Options& options) {
                            return test_support::answer_of(take_run_slot_files(*taker_places, options));
                        },
                        stop_at);
                    reached_a_call = taker.stopped_within();
                    EXPECT_NE(taker.answer(), 'e');
                    auto run = RUN_SLOT().take();
                    if (!run) {
                        EXPECT_EQ(run.error(), kRunInProgressText);
                    } else {
                        EXPECT_FALSE(taker.holds()) << "two runs";
                    }
                    if (killed)
                        taker.end();
                    else
                        EXPECT_EQ(taker.resume(), run ? 'b' : 'w') << "one of the two holds";
                    if (run) std::move(*run).give_back({});
                    taker.end();
                    EXPECT_TRUE(run_admitted()) << "free once the holders are gone";
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// Twenty starts at the same moment on one data folder, each having seen one of
// its owners and modes (the folder changing under them): one run.
TEST(SharedRunSlot, ManyStartsAtOnceThatSawDifferentOwnersOrModesGiveOneRun) {
    constexpr int kStarts = 20;
    const auto states = test_support::folder_states({0700, 0755, 0777, 01777});
    test_support::TempDir data, slot_root;
    std::vector<engine::automation_agent_engine::RunSlotFiles> seen;
    for (int start = 0; start < kStarts; ++start) {
        ASSERT_TRUE(test_support::give(data.path(), states[start % states.size()]));
        seen.push_back(run_slot_place(data.path(), slot_root.path()).value());
    }
    for (int round = 0; round < 5; ++round) {
        const auto answers = test_support::takers_at_once(
            kStarts, [&](int start) { return test_support::answer_of(take_run_slot_files(seen[start])); });
        EXPECT_EQ(answers, std::string(kStarts - 1, 'b') + "w") << "round " << round;
    }
}

}  // namespace
}  // namespace startup
