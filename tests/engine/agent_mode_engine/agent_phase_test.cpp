/*
 * Checks that PLAN and STUCK are recognised only as the reply's own leading command, whatever the
 * case or surrounding whitespace, and not inside longer words or after another command. Each case
 * lists the expected result for both checks, and no phase is current afterwards.
 */
#include "engine/agent_mode_engine/agent_phase.hpp"

#include <gtest/gtest.h>

namespace {

using namespace engine::agent_mode_engine;

TEST(AgentSignals, PlanAndStuckReplies) {
    struct Case {
        const char* reply;
        bool plan;
        bool stuck;
    };
    const Case cases[] = {
        {"PLAN", true, false},       {"  plan || phase done\n", true, false},
        {"PLAN|| x", true, false},   {"PLANNING || x", false, false},
        {"STUCK", false, true},      {"stuck || nothing works", false, true},
        {"STUCK|| x", false, false}, {"CLICK:3 || PLAN", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_plan_command(c.reply), c.plan) << c.reply;
        EXPECT_EQ(is_stuck_command(c.reply), c.stuck) << c.reply;
    }
    EXPECT_FALSE(get_current_phase_snapshot().has_value());
}

}  // namespace
