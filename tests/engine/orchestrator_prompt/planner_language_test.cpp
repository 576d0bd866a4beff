// The planner's reply language: the tolerant parser and its helpers.
#include <gtest/gtest.h>

#include "engine/orchestrator_prompt/orchestrator_prompt.hpp"

namespace {

using namespace engine::orchestrator_prompt;
using engine::agent_mode_engine::AgentPhase;

// The goal used when a phase name is not usable; n appears twice in the text.
std::string generic_goal(std::size_t n) {
    return "Complete ALL " + std::to_string(n) + " steps in this phase (steps 1-" + std::to_string(n) +
           "). Phase is NOT complete until every step is done.";
}

// The expected phase takes its goal from generate_phase_goal itself, so the goal rules are checked
// in Goals rather than here.
OrchestratorDecision phase(std::string name, std::uint32_t number, std::vector<std::string> steps) {
    std::string goal = generate_phase_goal(name, steps);
    return PhaseDecision{AgentPhase{
        .name = std::move(name), .phase_number = number, .goal = std::move(goal), .steps = std::move(steps)}};
}

// Markers are matched without regard to ASCII case, and leading colons and spaces are dropped.
// Without any text after it, a marker gives a fixed reply or the whole reply as summary. An
// oversized phase number falls back to 1, an empty name becomes "Phase <N>", and a phase without
// numbered steps is a parse error. A bare numbered list is phase 1 with no name. "Completed"
// counts as the "complete" marker, leaving "d the booking".
TEST(PlannerLanguage, Replies) {
    struct Case {
        std::string reply;
        OrchestratorDecision expected;
    };
    const std::vector<Case> cases = {
        {"DIRECT_RESPONSE:", DirectResponseDecision{"Quick Reply", "Hello! How can I help?"}},
        {"direct_response", DirectResponseDecision{"Quick Reply", "Hello! How can I help?"}},
        {" DIRECT_RESPONSE::: Hi there ", DirectResponseDecision{"Quick Reply", "Hi there"}},
        // A dotless i is no ASCII letter: the reply is no direct answer, and nothing else either.
        {"DıRECT_RESPONSE: hi", ParseErrorDecision{"DıRECT_RESPONSE: hi"}},
        {"Completed the booking", CompleteDecision{"d the booking"}},
        {"COMPLETE", CompleteDecision{"COMPLETE"}},
        {"complete:: Sent the email", CompleteDecision{"Sent the email"}},
        {"PHASE 2 - Compare prices\n1. Open the shop\n2) Read prices",
         phase("Compare prices", 2, {"Open the shop", "Read prices"})},
        {"Phase: Research\r\n1. Search", phase("Research", 1, {"Search"})},
        {"PHASE 3:\n1. Search", phase("Phase 3", 3, {"Search"})},
        {"PHASE 99999999999: Big\n1. Search", phase("Big", 1, {"Search"})},
        {"PHASE 1: Überprüfung der Preise ✓\n1. Search", phase("Überprüfung der Preise ✓", 1, {"Search"})},
        {"PHASE 1: Plan", ParseErrorDecision{"PHASE 1: Plan"}},
        {"PHASE 1: Plan\nOpen the shop", ParseErrorDecision{"PHASE 1: Plan\nOpen the shop"}},
        {"1. Open the site\n2) Read prices", phase("", 1, {"Open the site", "Read prices"})},
        {"1. Open\nTask is done\n2. Save the complete list: prices", CompleteDecision{"list: prices"}},
        {"1. Open\nTASK IS DONE now", CompleteDecision{"now"}},
        {"1. Open\nCOMPLETE", CompleteDecision{"1. Open\nCOMPLETE"}},
        {"  nothing here \n", ParseErrorDecision{"  nothing here \n"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_orchestrator_response(c.reply), c.expected) << c.reply;
}

TEST(PlannerLanguage, APhaseStartsWithNothingDone) {
    const auto parsed = parse_orchestrator_response("PHASE 1: Collect top AI news\n1. Search\n2. Save");
    const auto* decided = std::get_if<PhaseDecision>(&parsed);
    ASSERT_NE(decided, nullptr);
    EXPECT_TRUE(decided->phase.completed_steps.empty());
    EXPECT_TRUE(decided->phase.next_phase_hint.empty());
    // Two steps and a short name, so the goal names the phase.
    EXPECT_EQ(decided->phase.goal, "Collect top AI news (complete ALL 2 steps before calling PLAN)");
}

TEST(PlannerLanguage, Goals) {
    struct Case {
        std::size_t name_bytes;
        std::size_t first_step_bytes;
        bool named;
    };
    // The name is used when it is 1 to 60 bytes and the first step is at most 50 bytes. For
    // example, 55 and 51 fail on the step, and 61 and 40 fail on the name.
    const Case cases[] = {
        {50, 40, true}, {55, 40, true}, {60, 50, true}, {55, 51, false}, {61, 40, false}, {0, 40, false},
    };
    for (const auto& c : cases) {
        const std::string name(c.name_bytes, 'n');
        const std::vector<std::string> steps = {std::string(c.first_step_bytes, 's'), "two"};
        const std::string expected =
            c.named ? name + " (complete ALL 2 steps before calling PLAN)" : generic_goal(2);
        EXPECT_EQ(generate_phase_goal(name, steps), expected) << c.name_bytes << " " << c.first_step_bytes;
    }
    EXPECT_EQ(generate_phase_goal("Open the site", {"open the site and read"}), generic_goal(1))
        << "a first step that starts with the name says nothing more";
    // The name is trimmed and compared with the step without regard to case, so " Search " matches
    // "search".
    EXPECT_EQ(generate_phase_goal(" Search ", {"search"}), generic_goal(1));
    EXPECT_EQ(generate_phase_goal("Research", {}), generic_goal(0))
        << "every text starts with the empty step";
}

TEST(PlannerLanguage, NumberedSteps) {
    struct Case {
        const char* line;
        std::vector<std::string> steps;
    };
    // A step is digits followed by "." or ")" and some text, trimmed. A trailing "\r" is dropped,
    // and no space is needed after the marker.
    const Case cases[] = {
        {"1. Open", {"Open"}},
        {"  2)  Read  ", {"Read"}},
        {"Step 1: Open", {}},
        {"3 x", {}},
        {"42", {}},
        {"- Open", {}},
        {"7.   ", {}},
        {"1.Open\r", {"Open"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_numbered_steps(c.line), c.steps) << c.line;
    EXPECT_EQ(parse_numbered_steps("1. a\n\n9. b\nnote\n1. c"), (std::vector<std::string>{"a", "b", "c"}))
        << "numbers are not checked for order";
}

TEST(PlannerLanguage, TextAfterAMarker) {
    // Repeated colons and the spaces after the marker are skipped.
    EXPECT_EQ(extract_after("Task COMPLETE:: saved", "complete"), "saved");
    // A marker with nothing after it yields nullopt, just like a missing marker.
    EXPECT_EQ(extract_after("all done", "done"), std::nullopt);
    EXPECT_EQ(extract_after("nothing", "done"), std::nullopt);
    // Matching ignores ASCII case, and the non-ASCII letters before the marker do not affect the
    // search.
    EXPECT_EQ(extract_after("ÄÖ done ✓", "DONE"), "✓");
}

}  // namespace
