#pragma once
// Commands put to the gate as rows of a table, with the real policy in a
// temporary home folder, real children, and the page played by a responder
// that answers through the command registry. A row "asks" when a question
// reached the page (the responder refuses it unless told otherwise), "runs"
// when the command ran without one, and is "refused" otherwise.
//
//   class MyTest : public terminal_test::GateRows {};
//   check({{"ls", Outcome::Runs}, {"python3 -c 1", Outcome::Asks, "python3 -c 1"}});

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/automation_agent_engine/approval_watcher.hpp"
#include "engine/terminal/approval_responder.hpp"
#include "engine/terminal/executor/gate.hpp"
#include "engine/terminal/executor/runner.hpp"
#include "engine/terminal/executor/shared_state.hpp"
#include "engine/terminal/permissions/permissions_store.hpp"
#include "engine/terminal/terminal_world.hpp"

namespace terminal_test {

enum class Outcome { Runs, Asks, Refused };

inline std::string outcome_name(Outcome o) {
    return o == Outcome::Runs ? "runs" : o == Outcome::Asks ? "asks" : "refused";
}

struct GateRow {
    std::string command;
    Outcome outcome;
    std::string asking = {};  // the simple command the question names, when checked
};

class GateRows : public testing::Test {
protected:
    engine::terminal::executor::ExecutionResult execute_shown(
        const std::string& command, const engine::terminal::executor::ExecutionOptions& options) {
        engine::automation_agent_engine::ApprovalWatcher watcher(world.run_events,
                                                                 "Emitting terminal approval request to UI");
        return engine::terminal::executor::execute(world.run, command, options, false);
    }

    // Each row starts in the workspace (or the folder given), whatever folder an earlier row moved to.
    Outcome outcome_of(const std::string& command, engine::terminal::executor::ExecutionResult* result = nullptr,
                       engine::terminal::executor::ExecutionOptions options = {.timeout_secs = 30}) {
        engine::terminal::executor::reset_terminal_state();
        const auto asked_before = responder.count();
        auto got = execute_shown(command, options);
        if (result) *result = got;
        if (responder.count() > asked_before) return Outcome::Asks;
        return got.denied ? Outcome::Refused : Outcome::Runs;
    }

    void check(const std::vector<GateRow>& rows) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.command);
            engine::terminal::executor::ExecutionResult result;
            const Outcome got = outcome_of(row.command, &result);
            EXPECT_EQ(outcome_name(got), outcome_name(row.outcome)) << result.error.value_or("");
            if (!row.asking.empty() && got == Outcome::Asks) {
                EXPECT_EQ(responder.requests().back()["executable"], row.asking);
            }
        }
    }

    // Runs `command` starting in `folder` as the gate hands on one that the rules let through: confined.
    engine::terminal::executor::ExecutionResult run_confined_in(const std::filesystem::path& folder,
                                                                const std::string& command,
                                                                const engine::terminal::executor::ExecutionOptions& options,
                                                                bool background = false) {
        const engine::terminal::permissions::ResolvedCommand resolved{.executable = command,
                                                                      .command = command,
                                                                      .given_command = command,
                                                                      .start_folder = folder.string(),
                                                                      .confined = true};
        return engine::terminal::executor::run_command(world.run, resolved, options, background);
    }

    static void set_mode(engine::terminal::permissions::TerminalSecurityMode mode,
                         engine::terminal::permissions::AskMode ask = engine::terminal::permissions::AskMode::OnMiss) {
        auto policy = engine::terminal::permissions::get_permissions_mut();
        policy->security_mode = mode;
        policy->ask_mode = ask;
    }

    TerminalWorld world;
    ApprovalResponder responder{world};
};

}  // namespace terminal_test
