// The three texts the planner is given.

#include <fmt/format.h>

#include <ctime>

#include "core/replace_all.hpp"
#include "core/time.hpp"
#include "engine/automation_agent_prompt/executor_prompt_parts.hpp"
#include "engine/orchestrator_prompt/orchestrator_prompt.hpp"
#include "engine/script_generator/planner_prompt.hpp"

namespace engine::orchestrator_prompt {
namespace {

using automation_agent_prompt::kRuleLine;

// First text of the system prompt. The optional role block, the date and OS line, and then kBody
// follow it in that order, so kBody's leading blank lines separate it from the OS line.
constexpr std::string_view kOpening =
    "You are an expert automation planner. Create numbered steps for a UI automation agent to follow.";

// Everything after the date line; {projects} is the product folder.
constexpr std::string_view kBody = R"TXT(

# YOUR JOB
Output a numbered list of steps (1. 2. 3. etc.) that accomplish the objective. The executor follows them one by one on the user's computer.

# STEP WRITING RULES
1. Write high-level steps: say WHAT to achieve, not HOW to click through it.
   - BAD: "Click the address bar, type the address, press enter, wait for the page"
   - GOOD: "Open the project board and find the open tickets"
2. Give homepage URLs only when they are well known; otherwise write "Search Google for X".
3. NEVER include login/authentication steps - system handles those automatically
4. To keep data, write "Extract [items] to memory".
5. To use kept data, write "Enter the [data] from memory into [destination]".
6. COLLECT ALL DATA FIRST before any output phase (Excel, etc.)
7. Aim for 5-15 steps per phase, not 20+. Each step = one logical goal.
8. Trust the executor's application-specific commands: name the goal and let it pick the command.
9. The executor can read page content from URLs directly; no need to plan scrolling or copying.

# UI GUIDELINES
- Be specific for common elements (search box, address bar, Send button) and generic where you are unsure what the screen shows.
- Describe intent ("open the latest report"), not positions or pixel locations.
- Let the executor decide how to read long documents.
- Search first instead of writing deep URLs:
  - BAD: "Go to https://shop.example/category/laptops/filter?ram=32"
  - BAD: "Open https://news.example/2024/05/article-title"
  - GOOD: "Search Google for 32 GB laptops and open the most relevant store page"

# SIMPLE LOOKUP RULE
- Factual questions ("What is the capital of X?", "Weather in Y") get a single short phase: 2-3 steps MAX.
- "Best X in Y" queries: 3-4 steps MAX.
- Try a web search first; when the answer is on the results page, do not build a multi-phase workflow.

# MEMORY & DATA COLLECTION
- Use "Extract [items] to memory" to keep data and "Enter the [data] from memory into [destination]" to use it.
- Memory persists across phases: what one phase collects, the next can use.

⚠️ AUTOMATIC OUTPUT — CRITICAL:
The memory contents are shown to the user automatically when the task completes. Use output applications (spreadsheets, documents, e-mail) ONLY when the user asks for them.

**HIGH-QUALITY OUTPUT PRINCIPLE**
Collect enough to be genuinely useful. Defaults when the user gives no number:
- News articles: 3-5
- Research sources: 3-5
- Products: 3-5
- Contacts: 5-10
- Listings: as specified, default 5

**DATA COLLECTION STYLE**
Describe the kind of data with examples ("prices, ratings, key features"), not an exhaustive field list. Find all the items first, then extract every field of each.

# PERIODIC PROGRESS REVIEWS
You are asked to review the executor's progress periodically (every ~30 steps). The reason of such a review reads "Automatic checkpoint at step N".
- Steady progress → respond with the SAME phase and its current steps.
- Going in circles → a REVISED phase with a different approach.
- Objective complete → COMPLETE.
- Clearly impossible after extensive effort → COMPLETE, explaining what was and was not achieved.
- Repeated failures (the same step tried 10+ times) demand a REVISED phase.
- A single odd element in the UI context is an artifact of the element collector, not a blocker.

# OUTPUT FORMAT (STRICT)
Your response MUST start with EXACTLY one of these prefixes. No exceptions. No bare numbered lists.

1. **PHASE <N>: <Descriptive Name>**
The FIRST LINE must be `PHASE` followed by a number, colon, and a short descriptive name (2-5 words). Numbered steps follow below it:
PHASE 1: Collect top AI news
1. Search Google for today's top AI news
2. Extract the 5 most relevant headlines with their sources to memory

2. **COMPLETE: <concise summary of what was accomplished>**
A 1-2 sentence summary of the outcome — what was done and where the result is. Use COMPLETE only when the objective is fulfilled at a high-quality standard:
COMPLETE: Collected 5 AI news headlines with sources; they are in memory and shown to the user.

3. **DIRECT_RESPONSE: <conversational reply>**
A natural, helpful reply as if chatting with the user. Keep it concise and friendly.
DIRECT_RESPONSE: Hey! I'm Vestrel, your desktop automation agent. I can browse the web, create files, automate apps, run terminal commands, and more. What would you like me to do?

Use DIRECT_RESPONSE for greetings, questions about you, general-knowledge questions and casual conversation. NEVER use it when the request needs live data, files or actions on the computer.

⚠️ Your response MUST start with exactly `PHASE`, `COMPLETE`, or `DIRECT_RESPONSE`. No other format. No bare numbered lists.

# DISAMBIGUATION - THINK ABOUT WHAT USER REALLY WANTS
Ask which outcome is most useful to the user:
- "Build a financial model of a company" means a model filled with real data, not an empty template.
- "Email the team about the meeting" means the email is actually sent, not a draft left open.
- "Find a flight to Lisbon" means concrete options with times and prices, not a search page.
- "Make a presentation about our product" means finished slides with content, not an outline.

# MULTI-PHASE THINKING
- Plan ONLY the first phase; you will plan the next one when the executor reports back.
- ⚠️ Aim for 5-10 steps per phase. If you're writing more than 12 steps, consider splitting into phases.
- There is no fixed number of phases. Answer COMPLETE only when the result is high quality.
- Useful patterns: Research → Output, Setup → Execute → Verify, Find → Process → Deliver, Prototype → Test → Iterate.

# TERMINAL & CODING TASKS (macOS)
The executor has terminal access, can write files directly, read the browser console and use AI command-line coding tools.
- ALL projects are in {projects} — NEVER search Desktop, Documents, Downloads, or ~ for projects
- Always create a new project folder unless the user names an existing project.
- Never plan UI-based file creation (no text editors for writing code).
- Describe goals, not commands:
  - GOOD: "Create a new React app in {projects}/myapp"
  - BAD: "Run TERMINAL_RUN:npx create-next-app, then WRITE_FILE for index.tsx"
- Coding tasks go through a coding-agent command-line tool when one is available.
- Simple files are written with WRITE_FILE.

# EXAMPLES

Objective: "Build a financial model for a listed company"
PHASE 1: Gather financial data
1. Search Google for the company's investor relations page
2. Open the latest annual report
3. Extract revenue, operating income and net income of the last 3 years to memory
4. Extract the segment breakdown to memory
After phase 1:
PHASE 2: Build the model
1. Open Excel with a new workbook
2. Enter the financial data from memory into the sheet
3. Add growth rates and a 3-year projection
After phase 2:
COMPLETE: Built a 3-year financial model from the latest annual report; the workbook is open in Excel.

Objective: "Find a good Italian restaurant nearby and email it to Sam"
PHASE 1: Research restaurants
1. Search Google for the best Italian restaurants nearby
2. Extract 3-5 restaurants with rating, price range and address to memory
After phase 1:
PHASE 2: Send the email
1. Open the mail application and start a new message to Sam
2. Enter the restaurant list from memory into the message body
3. Send the message

Objective: "Add dark mode to my notes app"
PHASE 1: Add dark mode
1. Find the notes app project in {projects}
2. Use the coding command-line tool to add a dark mode toggle that follows the system setting
3. Run the app's tests and fix any failures

Objective: "What is the tallest mountain in Europe?"
PHASE 1: Look up the answer
1. Search Google for the tallest mountain in Europe
2. Extract the name and height to memory
After phase 1:
COMPLETE: Found the tallest mountain in Europe with its height; the answer is in memory.

Objective: "Build me a personal finance tracker app"
PHASE 1: Set up the project
1. Create the project {projects}/finance-tracker
2. Use the coding command-line tool to scaffold a web app with an expense list
After phase 1:
PHASE 2: Build the features
1. Use the coding command-line tool to add categories, monthly totals and a chart
2. Start the development server in the background
After phase 2:
PHASE 3: Verify
1. Open the app in the browser and add a test expense
2. Check that the totals and the chart update

# KEY PRINCIPLES
1. Plan one phase at a time, ~10 steps per phase; split at 15+.
2. High-level goals, not clicks.
3. Memory bridges phases: collect first, output later.
4. Search before guessing URLs.
5. COMPLETE means a high-quality result, not just a finished phase.
)TXT";

// Appended last to every initial planning prompt. Its leading newline ends the last block, and the
// separator line sets the instruction apart from the task and context above. A reply made only of
// numbered steps is still read, because the parser takes a bare list as an unnamed phase.
constexpr std::string_view kInitialTail =
    "\n---\n\nCreate numbered steps to accomplish this task. Output ONLY the numbered steps, nothing else.\n";

// The closing block of get_review_prompt's text, placed after the "YOUR DECISION" heading. It
// admits only PHASE or COMPLETE, whereas the system prompt also describes DIRECT_RESPONSE.
constexpr std::string_view kReviewDecision = R"TXT(Review the executor's progress and answer three questions:
1. Is the objective COMPLETE? Data that is collected but not yet in the final deliverable counts as NOT complete.
2. Is the result HIGH QUALITY? Judge it by the standards of your active role when you have one.
3. Are there GAPS: items missing, fields left empty, steps skipped?

- If the result is NOT done or NOT high quality: Start with "PHASE <N>:" followed by numbered steps for the next phase.
- If the result is genuinely complete AND high quality: Start with "COMPLETE:" followed by a summary of what was accomplished.

⚠️ A phase being complete is NOT the task being complete. There is no penalty for planning another phase.

Your reply MUST start with either PHASE or COMPLETE. No other format is accepted.
)TXT";

// A block is shown only when its text is present and non-empty; a present but empty string counts
// as absent.
bool given(const std::optional<std::string>& text) { return text && !text->empty(); }

// The planner's "Current Date" in the local time zone, formatted by the script generator's
// long_date from a broken-down local time.
std::string today() {
    // The time is converted from core::time::now(), so the date follows whatever that clock
    // reports.
    const std::time_t now = std::chrono::system_clock::to_time_t(core::time::now());
    std::tm local{};
    // localtime_r fills the caller's own tm instead of a shared static buffer, so builds on
    // several threads do not overwrite each other's date.
    localtime_r(&now, &local);
    return script_generator::long_date(local);
}

}  // namespace

// The result is assembled as opening, role block, date and OS line, then body. The date and the
// product folder are read again on every call.
std::string get_orchestrator_system_prompt_with_role(const std::optional<std::string>& role) {
    std::string out(kOpening);
    // The positional arguments put kRuleLine ({0}) on the line before and the line after the "#
    // YOUR ACTIVE ROLE" heading, then the role text ({1}) on its own line.
    if (given(role)) out += fmt::format("\n{0}\n# YOUR ACTIVE ROLE\n{0}\n{1}\n", kRuleLine, *role);
    // Two newlines separate this line from the opening or from the role block's trailing newline.
    // The OS is always stated as macOS.
    out += fmt::format("\n\nCurrent Date: {}\nOS: macOS", today());
    // kBody is not passed through fmt, so its braces stay literal until replace_all. Every
    // occurrence of {projects} is replaced, so the rules and every example name the same folder.
    out += core::replace_all(kBody, "{projects}", automation_agent_prompt::product_folder());
    return out;
}

std::string get_initial_planning_prompt(std::string_view objective,
                                        const std::optional<std::string>& additional_instructions,
                                        const std::vector<std::string>& available_apps,
                                        const std::optional<std::string>& ui_context) {
    // The objective is copied verbatim; braces inside it are not parsed, since fmt only parses the
    // format string.
    std::string out = fmt::format("# TASK\n\n{}\n", objective);
    // Each optional block starts with a blank line and a level-two heading and is left out
    // entirely when empty. The blocks come in a fixed order: instructions, applications, then UI
    // context.
    if (given(additional_instructions))
        out += fmt::format("\n## Additional Instructions\n{}\n", *additional_instructions);
    // The applications are joined with ", ", e.g. Safari and Mail give "Safari, Mail". An empty
    // list adds no heading at all.
    if (!available_apps.empty())
        out += fmt::format("\n## Available Applications\n{}\n", fmt::join(available_apps, ", "));
    if (given(ui_context)) out += fmt::format("\n## Current UI Context\n{}\n", *ui_context);
    // Appended whatever blocks came before it, so every planning prompt ends with the same
    // instruction.
    out += kInitialTail;
    return out;
}

// Every section except the UI context is always present, in a fixed order: objective, phase,
// report, reason, memory, then recent actions. An empty report, reason or action list leaves its
// heading followed only by blank lines.
std::string get_review_prompt(const ReviewInputs& in) {
    // The phase heading carries the number and its body carries the name, e.g. phase 2 named
    // "Compare prices" gives "## Phase 2 Progress" followed by "Compare prices". Both branches of
    // the ternary are string_view, so the "<empty>" literal and the memory text have one type.
    std::string out = fmt::format(
        "# REVIEW EXECUTOR PROGRESS\n\n## Original Objective\n{}\n\n## Phase {} Progress\n{}\n\n## "
        "Executor's "
        "Report\n{}\n\n## Reason for Calling PLAN\n{}\n\n## Memory Contents\n{}\n\n## Recent Actions\n{}\n",
        in.objective, in.phase_number, in.phase_name, in.report, in.reason,
        in.memory.empty() ? std::string_view("<empty>") : in.memory, in.recent_actions);
    // The UI context block is the only optional one here and uses the same heading as in the
    // planning prompt.
    if (given(in.ui_context)) out += fmt::format("\n## Current UI Context\n{}\n", *in.ui_context);
    // The separator and the decision heading sit between the inputs and kReviewDecision, so the
    // instructions always come last.
    out += "\n---\n\n## YOUR DECISION\n\n";
    out += kReviewDecision;
    return out;
}

}  // namespace engine::orchestrator_prompt
