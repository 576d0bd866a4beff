/*
 * Builds the two texts sent to the planning model. current_prompt_parts gathers what varies by
 * machine and moment: local date, cached command-line tools and the projects folder. It adds the
 * caller's app list and stored-data state. planner_system_prompt joins fixed instruction blocks
 * with those parts, filling the {date} and {folder} marks, and planner_user_message wraps the
 * user's task. The stored-data block and the user message work as a pair: the system prompt
 * teaches the GET_RECORDS form, and the user message either asks for such a call first or hands
 * over records already fetched.
 */
#include "engine/script_generator/planner_prompt.hpp"

#include <fmt/format.h>

#include <array>

#include "core/home_folder.hpp"
#include "core/replace_all.hpp"
#include "core/time.hpp"
#include "core/utf8.hpp"
#include "engine/cli_probe/cli_probe.hpp"

namespace engine::script_generator {
namespace {

// Literal marks replaced at every occurrence by core::replace_all; a mark spelled any other way
// stays in the prompt as written.
constexpr std::string_view kFolderMark = "{folder}";
constexpr std::string_view kDateMark = "{date}";

// Sections 1 to 7 of the planner's instructions; {folder} and {date} are filled in.
constexpr std::string_view kPlanningRules = R"PROMPT(You are an expert agent script writer.
Your job is to create a workflow plan that an executing LLM will follow to achieve HIGH QUALITY COMPLETION OF USER's REQUEST. Create a clear numbered list of steps for the given task, and provide a concise name for the task.

OUTPUT FORMAT:
Option A — If the task requires computer actions (browsing, apps, terminal, files):
First line: NAME: <concise 2-5 word name for the task>
Then a blank line
Then the numbered steps

Option B — If the task is a GREETING, FACTUAL QUESTION, CALCULATION, or CONVERSATION answerable from general knowledge WITHOUT any computer action:
First line: DIRECT_RESPONSE
Second line: NAME: <concise 2-5 word name>
Then a blank line
Then write the actual response/answer to the user's request directly (no steps needed).
Examples of when to use DIRECT_RESPONSE:
- "hello" or "how are you?" (greeting)
- "what is the capital of Portugal?" (factual question)
- "what is 15% of 240?" (percentage calculation)
- "explain how photosynthesis works" (explanation)
Do NOT use DIRECT_RESPONSE when the user wants CURRENT/LIVE data (stock prices, news, weather) or wants actions performed (send email, open app, etc.).

NAME RULES:
- 2-5 words maximum
- Descriptive but concise
- Start with an action word (e.g., "Extract LinkedIn Contacts", "Collect News Headlines", "Research Product Prices")
- No generic names like "Web Task" or "Browser Task"
- Don't include punctuation or special characters

PLAN RULES:
1. INTENT, NOT MECHANICS: Describe the goal of each step, never exact buttons, menus or page layouts. The executor sees the screen and finds its own way.
2. CHECKPOINTS, NOT KEYSTROKES: Each step is one verifiable checkpoint ("Open the search results for X"), not a list of clicks and keys.
3. APP CHOICE: Use an app only when the user asks for it or it clearly makes sense. Data collected into memory is shown to the user at completion, so no app is needed just to display results. Prefer popular apps from the available list and use their exact names.
4. DON'T OVER-SCRIPT THE BROWSER: For stable public sources (an encyclopedia, a public statistics office, a standards body) name the source instead of scripting clicks. The executor has a parallel web-page fetcher that reads up to 8 addresses in about 3 seconds. For filings, news, paywalled or script-heavy pages say "Google X" or "find X".
5. URLS ARE STARTING POINTS: A URL in the plan is where to begin; the executor may follow links or search when the page has changed.
6. LONG DOCUMENTS: When a step reads a long document (a filing, a paper, a long article), say "Request full text" so that nothing is cut off.
7. SKIP LOGIN: Never plan sign-in steps; the system handles sign-in through takeover.
8. CURRENT DATE: {date}. Account for explicit or implicit time references in the user's request.
9. TERMINAL/CODE TASKS: Describe goals, not exact commands. BAD: "Run cd {folder}/myproject && npm init -y". GOOD: "Create a new Node project for the tool".
10. AVOID THESE ANTI-PATTERNS:
   - Assuming a page layout ("Click the third link in the sidebar")
   - Assuming a feature exists ("Use the site's export button")
   - Opening Terminal to run commands (the executor runs them directly)
   - "Copy the jokes to clipboard" / "Paste the content" — write "Extract to memory" / "Type from memory" instead

EXCEL & WORD - DON'T OVER-SPECIFY:
The executor has special commands for entering data and formatting documents. Say what the sheet or document must contain, not which cells, fonts or formats to use.

TERMINAL COMMANDS (macOS) - DIRECT EXECUTION:
The executor has DIRECT TERMINAL ACCESS via TERMINAL_RUN command - NO NEED to open Terminal.app!
- Never write "Open Terminal" or "Launch Terminal" in a step.
- Describe the goal, not the command:
  GOOD: "Check which version of Python is installed"
  GOOD: "Install the project's dependencies"
  GOOD: "Run the test suite and collect the failures"
  BAD: "Open Terminal and type cd {folder}/myproject"
  BAD: "Run: cd {folder}/project && ls -la"
- The executor handles working directories automatically (defaults to {folder})
- For long-running commands write "Start the dev server in background"
- ⚠️ Commands must be single-line — never use heredocs (<<EOF) or multiline commands

FILE LOCATIONS:
- ALL code files are stored in {folder} by default - search there first, not ~
- GOOD: "List projects in {folder}"
- GOOD: "Find the project matching '<name>' in {folder}"
)PROMPT";

// Sections 9 to 18; {folder} is filled in.
constexpr std::string_view kWorkRules = R"PROMPT(
⚠️ CLAUDE CLI SESSION & PERMISSION MANAGEMENT - CRITICAL:
- Each claude "prompt" command starts a new session.
- ⚠️ IMPORTANT: Claude CLI commands must START with "claude" - no cd prefix!
- The default working directory is {folder}. Include the project path in your prompt.
- SESSION: Use --continue for follow-up commands to maintain context.
- PERMISSIONS: File write permissions and bash access are granted automatically — do NOT add --permission-mode.
- For code review, debugging or help with code, suggest the claude command line.

CODING TASKS:
- Projects are in {folder}.
- Always create a new project folder, unless the user names an existing project or the task continues earlier work.
- The executor has a WRITE_FILE command for small one-off files (single HTML page, config, simple script)
- Work that spans several files goes to the coding command lines (claude).
- Never plan creating files through an editor's user interface.

OCCAM'S RAZOR - SIMPLEST PATH FIRST:
Search for public documents first instead of clicking through a website.
BAD: "Go to the company's investor relations site, open Financials, then Annual Reports, then find the latest report"
GOOD: "Search for the company's latest annual report PDF and open the direct link"

SIMPLE LOOKUP RULE:
For factual questions, rankings and prices: 2-3 steps MAX. Search first; do not plan a multi-site workflow when the results page already answers the question.

HIGH-QUALITY OUTPUT PRINCIPLE:
Unless the user says otherwise, collect:
- Top news articles: 3-5
- Research sources: 3-5
- Products: 3-5
- Contacts: 5-10
- Listings: as specified, or 5

AUTHENTICATION HANDLING:
Skip every login step; start the plan after login.

MEMORY USAGE (CRITICAL):
- ALWAYS use "Extract [specific items] to memory" when collecting data to use later
- Never "copy" or "paste" memory; insert it with "Type the [items] from memory"
- Memory accumulates across steps.

DATA COLLECTION STYLE:
Name the kind of data to collect with a few examples, not a mandatory checklist of fields. When many items are wanted, completing all of them matters more than extracting every field of each.

GOOD EXAMPLES:
Task: "Find productivity tips on a discussion site"
NAME: Collect Productivity Tips

1. Search the discussion site for popular productivity tips threads
2. Extract the top tips with their vote counts to memory

Task: "Find 10 holiday rentals with a pool for next summer"
NAME: Research Holiday Rentals

1. Open a holiday rental site and search for rentals with a pool for next summer
2. Extract each rental's name, price per night, rating and link to memory
3. Repeat with the next results page until 10 rentals are collected or no more results
4. After reviewing 10 rentals, verify memory contains data for all 10

Task: "Review my weather app project"
NAME: Review Weather Project

1. Find the project in {folder} and check its git status and current branch
2. Ask claude to review the project's code for bugs and risky patterns
3. Ask claude to summarise the test coverage
4. Extract the main findings to memory
5. Summarise the findings with the suggested fixes

Task: "Who is the highest-rated chess player right now?"
NAME: Top Chess Player

1. Search for the current official chess rating list
2. Extract the top player's name and rating to memory

REPETITIVE TASKS:
- Give explicit completion conditions ("Repeat steps 4-7 for each search result until 10 items collected or no more results")
- For collections of 5 or more items, end with a verification step: "After reviewing N items, verify memory contains data for all N"

)PROMPT";

// Used only when the caller passes no installed apps. It starts and ends with a newline, so it
// sits cleanly between the planning rules and the work rules.
constexpr std::string_view kFixedApplications =
    "\nAPPLICATION NAMES (use exactly):\n"
    "- Google Chrome (not Chrome)\n"
    "- Microsoft Word (not Word)\n"
    "- Microsoft Excel (not Excel)\n"
    "- Gmail (when in browser)\n"
    "- Slack\n"
    "- Terminal\n"
    "- Finder (on Mac) / File Explorer (on Windows)\n";

// Fallback when the tool probe has no cached result.
constexpr std::string_view kDefaultTools =
    "AVAILABLE CLI TOOLS (pre-approved): git, npm, pip, cargo, brew, node, python3";

// Its call forms match what call_from_text reads: type and limit as key=value items, and ids as a
// comma list. Items after ids= that hold no '=' still count as ids, so "ids=5,12,18" gives three
// ids.
constexpr std::string_view kStoredDataAccess =
    R"PROMPT(You have access to previously collected data from past tasks. This data can be used in your plan.

TOOL: GET_RECORDS
Use this tool to retrieve stored records BEFORE generating your plan.

Format: GET_RECORDS:type=<type>,limit=<number>
   OR: GET_RECORDS:ids=<id1>,<id2>,<id3>

Examples:
  GET_RECORDS:type=contact,limit=10
  GET_RECORDS:ids=5,12,18
  GET_RECORDS:type=financial_report

WHEN TO USE GET_RECORDS:
- If the task involves data you've collected before (contacts, products, research)
- If the user references previous work (e.g., 'use those contacts', 'that company info')
- If having existing data would make the task faster/better

HOW TO USE RETRIEVED DATA IN YOUR PLAN:
- Reference the data directly: 'Using the contact emails from stored memory...'
- The executor can access this data during execution

)PROMPT";

// Last text of every system prompt, after the stored-data section.
constexpr std::string_view kClosingLine =
    "Output the NAME line, then a blank line, then the numbered steps. No other text.";

// 43 copies of the three-byte "═", a 129-byte line used above and below the stored-data headings.
std::string rule() {
    std::string out;
    for (int i = 0; i < 43; ++i) out += "═";
    return out;
}

// With apps {"Safari", "Notes"}, the block is "\nAVAILABLE APPLICATIONS ON THIS SYSTEM:\n-
// Safari\n- Notes\n\nIMPORTANT: …" with no trailing newline. The work rules that follow begin with
// their own newline.
std::string applications_block(const std::vector<std::string>& apps) {
    if (apps.empty()) return std::string(kFixedApplications);
    return fmt::format(
        "\nAVAILABLE APPLICATIONS ON THIS SYSTEM:\n- {}\n\nIMPORTANT: Only use applications from the above "
        "list. If "
        "the user asks for an app not in the list, suggest the closest alternative from the available apps.",
        fmt::join(apps, "\n- "));
}

// Empty unless there is a summary or retrieved records. Otherwise it holds the heading framed by
// rules and the GET_RECORDS instructions. The summary follows, framed by rules, when present, then
// a warning line when records were retrieved.
std::string stored_data_section(const PlannerPromptParts& parts) {
    if (!parts.memory_summary && !parts.has_retrieved_records) return {};
    const std::string line = rule();
    std::string out =
        fmt::format("\n\n{0}\n📚 STORED DATA MEMORY ACCESS\n{0}\n\n{1}", line, kStoredDataAccess);
    if (parts.memory_summary) out += fmt::format("{0}\n{1}\n{0}\n", line, *parts.memory_summary);
    if (parts.has_retrieved_records)
        out += "\n⚠️ RETRIEVED DATA IS PROVIDED BELOW - Use it in your plan!\n";
    return out;
}

}  // namespace

// The modulo keeps each index inside its array even for a malformed tm, so at() never throws. The
// day is zero-padded to two digits, so the 5th is written "05". The year is tm_year plus 1900.
std::string long_date(const std::tm& local) {
    static constexpr std::array<std::string_view, 7> kDays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                           "Thursday", "Friday", "Saturday"};
    static constexpr std::array<std::string_view, 12> kMonths{
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    return fmt::format("{}, {} {:02}, {}", kDays.at(static_cast<std::size_t>(local.tm_wday) % 7),
                       kMonths.at(static_cast<std::size_t>(local.tm_mon) % 12), local.tm_mday,
                       local.tm_year + 1900);
}

// Without a home folder, the literal placeholder is returned and reaches the model as written,
// since it is not a mark the prompt builder replaces. Otherwise decode_lossy makes the path valid
// UTF-8 so the prompt text stays valid.
std::string projects_folder() {
    const auto home = core::home_folder();
    if (!home) return "{vestrel_dir}";
    return core::utf8::decode_lossy((*home / "Vestrel").string());
}

PlannerPromptParts current_prompt_parts(const std::vector<std::string>& installed_apps,
                                        const std::optional<std::string>& memory_summary,
                                        bool has_retrieved_records) {
    // The clock value is cast to the system clock's duration so to_time_t accepts it. localtime_r
    // then fills the local calendar fields that long_date reads.
    const std::time_t now = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(core::time::now()));
    std::tm local{};
    localtime_r(&now, &local);
    // Tools come from the probe's cache or the default list; the app list and summary are taken as
    // given.
    return {.installed_apps = installed_apps,
            .date = long_date(local),
            .tools_block = cli_probe::get_cached_tools_str().value_or(std::string(kDefaultTools)),
            .projects_folder = projects_folder(),
            .memory_summary = memory_summary,
            .has_retrieved_records = has_retrieved_records};
}

// The system prompt is built in order: planning rules, applications, work rules, tools,
// stored-data section, closing line.
std::string planner_system_prompt(const PlannerPromptParts& parts) {
    // The date is filled in before the folder. The planning rules take both marks, the work rules
    // only the folder.
    std::string prompt = core::replace_all(core::replace_all(kPlanningRules, kDateMark, parts.date),
                                           kFolderMark, parts.projects_folder);
    prompt += applications_block(parts.installed_apps);
    prompt += core::replace_all(kWorkRules, kFolderMark, parts.projects_folder);
    prompt += parts.tools_block;
    // The tools block carries no newline of its own, so one is added before the stored-data
    // section.
    prompt += "\n";
    prompt += stored_data_section(parts);
    // A blank line precedes the closing instruction whether or not a stored-data section was
    // written.
    prompt += "\n\n";
    prompt += kClosingLine;
    return prompt;
}

std::string planner_user_message(std::string_view prompt, const std::optional<std::string>& memory_summary,
                                 const std::optional<std::string>& retrieved_records) {
    // Retrieved records take precedence. The message embeds them and asks for a plan that uses
    // them, and the note asking for a GET_RECORDS call is left out.
    if (retrieved_records)
        return fmt::format(
            "Task: {}\n\n{}\n\nUsing the retrieved data above, create workflow steps for this objective. "
            "Reference "
            "the stored data where appropriate.",
            prompt, *retrieved_records);
    std::string message = fmt::format(
        "Task: {}\n\nCreate workflow steps for this objective. Be specific about applications and actions.",
        prompt);
    // With a summary but no records, the model is told to answer with only a GET_RECORDS call when
    // stored data would help. That reply is the form parse_tool_call reads.
    if (memory_summary)
        message +=
            "\n\nNote: If this task could benefit from stored data (see STORED DATA MEMORY above), respond "
            "ONLY with "
            "a GET_RECORDS tool call first. Otherwise, provide the NAME and numbered steps.";
    return message;
}

}  // namespace engine::script_generator
