// The executor's agent-mode prompt and its PLAN reply.
#include <gtest/gtest.h>

#include "core/replace_all.hpp"
#include "engine/action_parsing/parse_agent_action.hpp"
#include "engine/agent_mode_engine/executor_replies.hpp"
#include "engine/automation_agent_agentic_prompt/automation_agent_agentic_prompt.hpp"
#include "support/fake_element_resolver.hpp"
#include "support/scoped_env.hpp"

namespace {

using namespace engine::automation_agent_agentic_prompt;

// Checks the executor's system prompt that get_agentic_system_prompt_with_context renders from
// AgenticPromptInputs, and the parser for its PLAN reply. The helpers read the rendered prompt as
// plain text. has and count look for substrings. lines_after cuts out a block that ends at the
// first blank line. That lets the grammar test lift the command grammar, the examples and the
// RIGHT line straight out of the prompt and feed each one to the same parsers that executor
// replies go through. kRule is the divider line the prompt places around its headed sections.
constexpr std::string_view kRule = "────────────────────────────";

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    // Counts occurrences that do not overlap, because each search resumes after the whole match;
    // "aa" in "aaa" counts once.
    for (auto at = text.find(part); at != text.npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The lines between `from` and the next empty line.
std::vector<std::string> lines_after(const std::string& text, const std::string& from) {
    std::vector<std::string> lines;
    auto at = text.find(from);
    if (at == std::string::npos) return lines;
    // Reading starts right after the marker, so the marker's own text is skipped; the marker has
    // to end in a newline for the first collected line to be whole.
    at += from.size();
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        // The blank line ends the block and is not itself collected.
        if (line.empty()) break;
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// With every input set, the blocks must form one contiguous run in a fixed order: objective,
// phase, goal with the all-steps warning, steps, next-phase hint, then the role framed by rules.
// The run must sit right after the last keyboard-shortcut line and right before the command
// reference.
TEST(AgenticPrompt, BlocksFollowTheGivenInputs) {
    const AgenticPromptInputs full{.objective = "Compare laptops",
                                   .phase_name = "Research",
                                   .phase_goal = "Find 5 laptops",
                                   .steps = "1. Search\n2. Save",
                                   .next_phase_hint = "Compare",
                                   .role_content = "Act as a buyer."};
    const std::string blocks =
        "# USER'S OBJECTIVE\nCompare laptops\n\n# CURRENT PHASE: Research\n\n# PHASE GOAL\nFind 5 "
        "laptops\n⚠️ "
        "Execute ALL numbered steps below BEFORE calling PLAN! The goal is achieved only when ALL steps are "
        "done.\n\n"
        "# STEPS TO EXECUTE\n1. Search\n2. Save\n\n# WHAT COMES NEXT: Compare\n(Don't start this - complete "
        "current phase first)\n\n" +
        std::string(kRule) + "\n# YOUR ACTIVE ROLE\n" + std::string(kRule) + "\nAct as a buyer.\n\n\n" +
        std::string(kRule) + "\n# COMMAND REFERENCE (USE EXACTLY AS SHOWN)\n";
    const std::string prompt = get_agentic_system_prompt_with_context(full);
    EXPECT_TRUE(has(
        prompt,
        "- Keyboard shortcuts: Select All (cmd+a), Copy (cmd+c), Paste (cmd+v), Cut (cmd+x)\n\n" + blocks))
        << prompt;
    EXPECT_TRUE(
        prompt.starts_with("You are an automation executor. Your single job each turn is to emit **one "
                           "command line** that is the most likely to move the automation towards the "
                           "PHASE GOAL given the phase plan, current state of UI, and your RECENT "
                           "ACTIONS.\n\n# YOUR ROLE\n"));

    struct Case {
        const char* what;
        AgenticPromptInputs inputs;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The "no phase" case leaves phase_name at its default and expects every phase block to
    // vanish. The "empty phase name" case sets it to an empty string and still expects a bare
    // heading, so the prompt tells an unset name from an empty one. The third case also leaves the
    // objective unset, which drops the objective block.
    const std::vector<Case> cases = {
        {"no phase",
         {.objective = "Compare laptops", .role_content = "Act as a buyer."},
         {"# USER'S OBJECTIVE\nCompare laptops\n\n", "# YOUR ACTIVE ROLE\n"},
         {"# CURRENT PHASE", "# PHASE GOAL", "# STEPS TO EXECUTE", "# WHAT COMES NEXT"}},
        {"empty role and hint",
         {.objective = "Compare laptops", .next_phase_hint = "", .role_content = ""},
         {},
         {"# YOUR ACTIVE ROLE", "# WHAT COMES NEXT"}},
        {"empty phase name", {.phase_name = ""}, {"# CURRENT PHASE: \n\n"}, {"# USER'S OBJECTIVE"}},
    };
    for (const auto& c : cases) {
        const std::string text = get_agentic_system_prompt_with_context(c.inputs);
        for (const auto& part : c.present) EXPECT_TRUE(has(text, part)) << c.what << ": " << part;
        for (const auto& part : c.absent) EXPECT_FALSE(has(text, part)) << c.what << ": " << part;
        // Whatever the inputs, the terminal command section is always present.
        EXPECT_TRUE(has(text, "\n# TERMINAL COMMANDS (macOS)\n")) << c.what;
    }
}

// The product folder is built from HOME: all six mentions use the test's home, and no folder
// placeholder is left unreplaced.
TEST(AgenticPrompt, TheProductFolder) {
    {
        // HOME is overridden only inside this block, so the prompt built here sees the test's
        // value.
        test_support::ScopedEnv home{{"HOME", "/home/tester"}};
        const std::string prompt = get_agentic_system_prompt_with_context({.objective = "x"});
        EXPECT_EQ(count(prompt, "/home/tester/Vestrel"), 6u);
        EXPECT_FALSE(has(prompt, "{vestrel_dir}"));
        EXPECT_TRUE(has(prompt,
                        "- Projects are in /home/tester/Vestrel. New project? Create directly. Don't "
                        "explore existing projects unless continuing a prior task."));
    }
}

// Every line the grammar section teaches, and every example reply, must be accepted by the parser
// the executor's replies go through.
TEST(AgenticPrompt, EveryTaughtCommandParses) {
    const std::string prompt = get_agentic_system_prompt_with_context({.objective = "x"});
    const auto grammar = lines_after(prompt, "# COMMAND GRAMMAR (STRICT)\n" + std::string(kRule) + "\n");
    // Pinning the count and the indexed lines fixes the grammar's order, so a line that is added,
    // removed or moved fails here.
    ASSERT_EQ(grammar.size(), 25u);
    EXPECT_EQ(grammar[6], "COMPLETE || <explanation with evidence>") << "no STUCK line after COMPLETE";
    EXPECT_EQ(grammar[17], "TERMINAL_READ:<process_id> || <explanation>  # Read background process output");
    EXPECT_EQ(grammar[18],
              "BROWSER_CONSOLE || <explanation>  # Get JavaScript errors from Chrome's developer console");
    EXPECT_EQ(grammar[20], "STUCK || <explanation>  # Signal you're stuck and need replanning");
    EXPECT_EQ(grammar[21], "PLAN || <progress_summary> || <reason>  # Request orchestrator replanning");
    EXPECT_EQ(grammar[23], "<content>");
    // Commands taught in other prompts, and any pointer to "rules above", must not leak into this
    // prompt.
    for (const char* taught_elsewhere : {"GOOGLE_SEARCH", "DELEGATE_TO_CLOUD", "rules above"})
        EXPECT_FALSE(has(prompt, taught_elsewhere)) << taught_elsewhere;

    // Each grammar line with sample values, and each example reply.
    const std::pair<std::string_view, std::string_view> samples[] = {
        {"[:::<element_number>:<text>...]", ":::4:world"},
        {"[|||<cell>:<value>...]", "|||B1:6"},
        {"<app_name>", "Safari"},
        {"<element_number>", "3"},
        {"<text>", "hello"},
        {"<url1>,<url2>,...", "https://example.com/a,https://example.com/b"},
        {"<url>", "https://example.com/"},
        {"<key|keycombo>", "cmd+c"},
        {"<seconds>", "2"},
        {"<detailed instructions>", "solve the captcha"},
        {"<question>", "which account?"},
        {"<plain language notes>", "Price 10"},
        {"<cell>", "A1"},
        {"<value>", "5"},
        {"<shell command>", "ls"},
        {"<process_id>", "12"},
        {"<explanation with evidence>", "all saved"},
        {"<explanation>", "because"},
    };
    std::vector<std::string> replies;
    for (std::size_t i = 0; i < grammar.size(); ++i) {
        // WRITE_FILE spans three grammar lines: the header, <content> and the end marker. It
        // becomes one multi-line reply, and the next two lines are skipped.
        if (grammar[i].starts_with("WRITE_FILE:")) {
            replies.push_back("WRITE_FILE:/tmp/a.txt\nhello\nWRITE_FILE_END || because");
            i += 2;
            continue;
        }
        std::string line = grammar[i];
        // Placeholders are replaced in table order. Longer ones come first, such as <explanation
        // with evidence> before <explanation> and the bracketed repeats before <element_number>
        // and <text>, so a shorter placeholder never matches inside a longer one.
        for (const auto& [placeholder, value] : samples) line = core::replace_all(line, placeholder, value);
        replies.push_back(line);
    }
    for (const auto& example : lines_after(prompt, "Examples (DO NOT COPY):\n")) replies.push_back(example);
    for (const auto& right : lines_after(prompt, "\nRIGHT: ")) replies.push_back(right);
    // 23 replies come from the 25 grammar lines, since WRITE_FILE's three lines make one, plus 4
    // examples and 1 RIGHT line.
    EXPECT_EQ(replies.size(), 23u + 4u + 1u);
    const auto resolver = test_support::FakeElementResolver::numbered(12, "Safari");
    for (const auto& reply : replies) {
        // PLAN replies go through their own parser; every other reply goes through the agent
        // action parser, which prints its error on failure.
        if (engine::agent_mode_engine::is_plan_command(reply)) {
            EXPECT_TRUE(parse_plan_command(reply).has_value()) << reply;
            continue;
        }
        const auto parsed = engine::action_parsing::parse_agent_action(reply, resolver);
        EXPECT_TRUE(parsed.has_value()) << reply << ": " << (parsed ? "" : parsed.error());
    }
}

TEST(AgenticPrompt, PlanReplies) {
    struct Case {
        const char* reply;
        std::optional<PlanCommand> expected;
    };
    // Matching ignores case and surrounding spaces. A single field becomes the reason with an
    // empty summary. A bare PLAN, or any text starting with "plan", gets the default reason.
    // Fields after the second are joined back into the reason as "b || c". "PLA" and other
    // commands give nothing.
    const Case cases[] = {
        {"plan || Phase Complete || Collected 8 prices", PlanCommand{"Phase Complete", "Collected 8 prices"}},
        {"PLAN || Stuck", PlanCommand{"", "Stuck"}},
        {"PLAN", PlanCommand{"", "Executor requested plan"}},
        {"Planning the next step", PlanCommand{"", "Executor requested plan"}},
        {"  PLAN || a || b || c  ", PlanCommand{"a", "b || c"}},
        {"PLA", std::nullopt},
        {"CLICK:5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_plan_command(c.reply), c.expected) << c.reply;
}

}  // namespace
