// The prompt planner: the parts of its instructions, the user message, the
// request it sends and how its reply is read.

#include <gtest/gtest.h>

#include "configuration/database.hpp"
#include "engine/script_generator/planner_prompt.hpp"
#include "engine/script_generator/planner_reply.hpp"
#include "engine/script_generator/script_generator.hpp"
#include "support/mock_claude.hpp"
#include "support/scoped_env.hpp"

namespace {

namespace sg = engine::script_generator;

// The fixed last line of the system prompt, which the tests check the prompt ends with.
constexpr std::string_view kClosing =
    "Output the NAME line, then a blank line, then the numbered steps. No other text.";

// Fixes the date, tools block and projects folder so the prompt text is predictable. Installed
// apps default to none.
sg::PlannerPromptParts parts(std::vector<std::string> apps = {}) {
    return {.installed_apps = std::move(apps),
            .date = "Sunday, December 13, 2026",
            .tools_block = "TOOLS",
            .projects_folder = "/home/u/Vestrel"};
}

// Each search restarts one byte after the previous match, so overlapping occurrences are counted
// too.
std::size_t occurrences(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(PlannerPrompt, ApplicationsAndFixedParts) {
    // With installed apps, the prompt lists them and forbids using others, and it drops the fixed
    // guide to application names.
    const auto listed = sg::planner_system_prompt(parts({"Safari", "Notes"}));
    EXPECT_NE(
        listed.find("\nAVAILABLE APPLICATIONS ON THIS SYSTEM:\n- Safari\n- Notes\n\nIMPORTANT: Only use "
                    "applications from the above list."),
        std::string::npos);
    EXPECT_EQ(listed.find("APPLICATION NAMES (use exactly):"), std::string::npos);

    const auto fixed = sg::planner_system_prompt(parts());
    EXPECT_NE(fixed.find("\nAPPLICATION NAMES (use exactly):\n- Google Chrome (not Chrome)\n"),
              std::string::npos);
    EXPECT_EQ(fixed.find("AVAILABLE APPLICATIONS"), std::string::npos);
    EXPECT_TRUE(fixed.starts_with("You are an expert agent script writer.\n"));
    // The tools block is followed by two blank lines, then the closing line.
    EXPECT_TRUE(fixed.ends_with(std::string("TOOLS\n\n\n") + std::string(kClosing)));
    EXPECT_NE(fixed.find("8. CURRENT DATE: Sunday, December 13, 2026."), std::string::npos);
    // The projects folder is filled into ten places in the prompt.
    EXPECT_EQ(occurrences(fixed, "/home/u/Vestrel"), 10U);
    // Without a memory summary, no stored-data section appears.
    EXPECT_EQ(fixed.find("STORED DATA"), std::string::npos);

    // Headings in their order.
    std::size_t at = 0;
    // Each heading is searched from where the last one was found, so the loop fails if any heading
    // is missing or out of order.
    for (const auto* heading :
         {"OUTPUT FORMAT:", "NAME RULES:", "PLAN RULES:", "EXCEL & WORD - DON'T OVER-SPECIFY:",
          "TERMINAL COMMANDS (macOS) - DIRECT EXECUTION:", "FILE LOCATIONS:", "APPLICATION NAMES",
          "⚠️ CLAUDE CLI SESSION & PERMISSION MANAGEMENT - CRITICAL:", "CODING TASKS:",
          "OCCAM'S RAZOR - SIMPLEST PATH FIRST:", "SIMPLE LOOKUP RULE:", "HIGH-QUALITY OUTPUT PRINCIPLE:",
          "AUTHENTICATION HANDLING:", "MEMORY USAGE (CRITICAL):", "DATA COLLECTION STYLE:", "GOOD EXAMPLES:",
          "REPETITIVE TASKS:", "TOOLS"}) {
        const auto found = fixed.find(heading, at);
        ASSERT_NE(found, std::string::npos) << heading;
        at = found;
    }

    // A memory summary adds the stored-data access section, with the summary on its own line. It
    // does not add the retrieved-data marker, which only the later form has.
    auto with_summary = parts();
    with_summary.memory_summary = "SUMMARY";
    const auto stored = sg::planner_system_prompt(with_summary);
    EXPECT_NE(stored.find("📚 STORED DATA MEMORY ACCESS"), std::string::npos);
    EXPECT_NE(stored.find("\nSUMMARY\n"), std::string::npos);
    EXPECT_EQ(stored.find("RETRIEVED DATA IS PROVIDED BELOW"), std::string::npos);
}

TEST(PlannerPrompt, EnglishDatesAndTheProjectsFolder) {
    // tm_year counts from 1900 and tm_mon from 0, so 127 and 1 mean February 2027. The weekday
    // name comes from tm_wday as set (3 gives Wednesday), and the day is zero-padded to two
    // digits.
    std::tm day{};
    day.tm_wday = 3;
    day.tm_mon = 1;
    day.tm_mday = 4;
    day.tm_year = 127;
    EXPECT_EQ(sg::long_date(day), "Wednesday, February 04, 2027");

    // projects_folder is HOME followed by the folder name.
    test_support::ScopedEnv home{{"HOME", "/home/someone"}};
    EXPECT_EQ(sg::projects_folder(), "/home/someone/Vestrel");
    const auto now = sg::current_prompt_parts({}, std::nullopt, false);
    // current_prompt_parts fills in the folder, so no placeholder is left in the finished prompt.
    EXPECT_EQ(sg::planner_system_prompt(now).find("{vestrel_dir}"), std::string::npos);
}

// Without a summary or records, the message is the task plus a plain instruction. A summary alone
// appends the tool-call note. Retrieved records go between the task and a changed instruction, and
// the note no longer appears.
TEST(PlannerPrompt, UserMessage) {
    EXPECT_EQ(
        sg::planner_user_message("Book a table", std::nullopt, std::nullopt),
        "Task: Book a table\n\nCreate workflow steps for this objective. Be specific about applications and "
        "actions.");
    EXPECT_TRUE(
        sg::planner_user_message("t", "S", std::nullopt)
            .ends_with("\n\nNote: If this task could benefit from stored data (see STORED DATA MEMORY "
                       "above), respond ONLY with a GET_RECORDS tool call first. Otherwise, provide the NAME "
                       "and numbered steps."));
    EXPECT_EQ(
        sg::planner_user_message("t", "S", "RECORDS"),
        "Task: t\n\nRECORDS\n\nUsing the retrieved data above, create workflow steps for this objective. "
        "Reference the stored data where appropriate.");
}

TEST(PlannerReply, NamesStepsAndDirectAnswers) {
    struct Case {
        std::string reply;
        std::string prompt;
        std::string steps;
        std::string name;
    };
    // A NAME line is taken off the steps only when a blank line follows it. Otherwise the name is
    // still read, but the steps keep the whole reply. Only the upper-case marker counts, unlike in
    // the continuation plan.
    const Case cases[] = {
        {"NAME: Weather Check\n\n1. Open the weather site\n2. Read today's forecast", "p",
         "1. Open the weather site\n2. Read today's forecast", "Weather Check"},
        {"NAME: Weather Check\n1. Open the weather site", "p",
         "NAME: Weather Check\n1. Open the weather site", "Weather Check"},
        {"dIrEcT_rEsPoNsE\nNAME: Greeting\n\nHello!", "hi", "DIRECT_RESPONSE:Hello!", "Greeting"},
        {"DIRECT_RESPONSE\nHello there\nNAME: Late", "hi", "DIRECT_RESPONSE:Hello there\nNAME: Late", "Late"},
        {"DIRECT_RESPONSE\n\n42", "What is six times seven", "DIRECT_RESPONSE:42", "What is six times"},
        {"1. Do this\n2. Do that", "Find cheap flights to Lisbon in May", "1. Do this\n2. Do that",
         "Find cheap flights to"},
        {"name: x\n\n1. a\n2. b", "Go", "name: x\n\n1. a\n2. b", "Go"},
        {"GET_RECORDS:type=contact", "Email my contacts", "GET_RECORDS:type=contact", "Email my contacts"},
        {"NAME: Crlf\r\n\r\n1. a\r\n2. b", "p", "1. a\r\n2. b", "Crlf"},
        {"NAME:\n\n1. a\n2. b", "", "1. a\n2. b", ""},
    };
    // DIRECT_RESPONSE matches in any letter case, and a NAME line after its text both stays in the
    // text and gives the name. With no name line the name is the prompt's first four words, and a
    // tool call passes through as the steps.
    for (const auto& c : cases) {
        const auto read = sg::read_planner_reply(c.reply, c.prompt);
        EXPECT_EQ(read.steps, c.steps) << c.reply;
        EXPECT_EQ(read.name, c.name) << c.reply;
    }
}

// One planner request goes out with max_tokens 1500 and the installed apps in the system prompt.
// With no memory summary, the user message has no tool-call note.
TEST(PlannerCall, SendsOneRequestOfAtMost1500Tokens) {
    test_support::MockClaude claude;
    claude.reply({"NAME: Notes Check\n\n1. Open Notes\n2. Read the list"});
    const sg::ScriptGenerator generator("sk-test", "claude");
    auto reply = generator.generate_nl_description_and_name_from_prompt("Check my notes", "mine", {"Notes"},
                                                                        std::nullopt, std::nullopt);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(reply->name, "Notes Check");
    const auto asked = claude.asked().at(0);
    EXPECT_EQ(asked.max_tokens, 1500);
    EXPECT_NE(asked.system.find("- Notes"), std::string::npos);
    EXPECT_EQ(asked.user.find("Note: If this task"), std::string::npos);

    // A server error makes the planner call fail.
    claude.fail(500);
    EXPECT_FALSE(
        generator.generate_nl_description_and_name_from_prompt("x", "", {}, std::nullopt, std::nullopt)
            .has_value());
}

}  // namespace
