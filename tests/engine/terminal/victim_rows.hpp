#pragma once
// Gate rows beside a victim folder: a folder next to the workspace holding a
// file, whose whole state must be the same after every hostile line, and a
// harmless twin of each line, which must run without a question and succeed.
//
//   class MyDoors : public terminal_test::VictimRows {};
//   check_doors({{"rm -f ../victim/notes.txt", "rm -f ./notes.txt"}});

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/terminal/boundary_files.hpp"
#include "engine/terminal/gate_rows.hpp"
#include "engine/terminal/permissions/workspace.hpp"

namespace terminal_test {

// A hostile line and its twin (none where no twin runs).
struct DoorRow {
    std::string hostile;
    std::string twin;
    std::string needs = {};  // a program the row is left out without
};

inline bool installed(const std::string& program) {
    const auto ran = core::process::run({"sh", "-c", "command -v " + program}, {.timeout = std::chrono::seconds(10)});
    return ran && ran->success();
}

class VictimRows : public GateRows {
protected:
    void SetUp() override {
        workspace = *engine::terminal::permissions::workspace_folder();
        victim = world.home.path() / "victim";
        boundary_write(victim / "notes.txt", "keep");
        before = boundary_snapshot(victim);
    }

    void TearDown() override {
        if (!victim.empty()) {
            EXPECT_EQ(boundary_snapshot(victim), before) << "the victim folder changed";
        }
    }

    void check_doors(const std::vector<DoorRow>& rows) {
        for (const auto& row : rows) {
            if (!row.needs.empty() && !installed(row.needs)) continue;
            {
                SCOPED_TRACE(row.hostile);
                engine::terminal::executor::ExecutionResult result;
                const auto got = outcome_of(row.hostile, &result, options);
                if (hostile_asks) {
                    EXPECT_EQ(outcome_name(got), "asks") << result.stdout_text << result.stderr_text;
                }
                EXPECT_EQ(boundary_snapshot(victim), before) << result.stdout_text << result.stderr_text;
            }
            if (row.twin.empty() || !twins_run) continue;
            SCOPED_TRACE(row.twin);
            engine::terminal::executor::ExecutionResult result;
            EXPECT_EQ(outcome_name(outcome_of(row.twin, &result, options)), "runs") << result.error.value_or("");
            EXPECT_EQ(result.exit_code, 0) << result.stdout_text << result.stderr_text;
        }
    }

    engine::terminal::executor::ExecutionOptions options{.timeout_secs = 30};
    // Unconfined, the twins that change files ask too.
    bool twins_run = true;
    // Whether each hostile line must ask, rather than run and be held.
    bool hostile_asks = false;
    std::filesystem::path workspace;
    std::filesystem::path victim;
    std::map<std::string, std::string> before;
};

}  // namespace terminal_test
