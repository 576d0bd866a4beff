// Reading the continuation planner's reply: its name line and its steps.
#include "engine/script_generator/continuation_plan.hpp"

#include <gtest/gtest.h>

namespace {

using engine::script_generator::read_continuation_plan;

// A first line starting with "NAME:" in either letter case gives the trimmed name, and the rest of
// the reply gives the steps. Without that line the name is "Continue: " plus the first four words
// of the follow-up, with runs of spaces collapsed.
TEST(ContinuationPlan, NameAndSteps) {
    const struct {
        std::string name;
        std::string reply;
        std::string follow_up;
        std::string plan_name;
        std::string text;
    } cases[] = {
        {"named", "NAME: Send: the report\n1. Open mail\n2. Send", "send it", "Send: the report",
         "1. Open mail\n2. Send"},
        {"name marker in lower case", "name:  Reply to Ann\r\n1. Reply", "reply", "Reply to Ann", "1. Reply"},
        {"no name line", "1. Open mail\n2. Send", "please send the weekly report now", "Continue: please send the weekly",
         "1. Open mail\n2. Send"},
        {"two words", "1. Go", "do  it", "Continue: do it", "1. Go"},
        {"only a name", "NAME: Nothing", "x", "Nothing", ""},
        {"blank lines after the name go, between steps stay", "NAME: N\n\n  \n1. A\n\n2. B\n", "x", "N",
         "1. A\n\n2. B"},
        {"a later name line is a step", "1. A\nNAME: B", "x", "Continue: x", "1. A\nNAME: B"},
        {"too short for a name line", "NAME\n1. A", "go on", "Continue: go on", "NAME\n1. A"},
    };
    // Blank lines right after the name are dropped, while blank lines between steps stay. A
    // "NAME:" line after the first line is kept as a step, and a bare "NAME" without a colon is
    // not a name line.
    for (const auto& c : cases) {
        const auto plan = read_continuation_plan(c.reply, c.follow_up);
        EXPECT_EQ(plan.name, c.plan_name) << c.name;
        EXPECT_EQ(plan.text, c.text) << c.name;
    }
}

}  // namespace
