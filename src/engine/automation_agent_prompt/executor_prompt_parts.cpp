/*
 * Assembles the body that both executor prompts share. executor_prompt joins the caller's five
 * fixed texts with generated sections in a fixed order: system information and element format, the
 * dated system context, the command reference, the response-format heading and the grammar. It
 * then adds the tail of extra block, cached tool list, objective and additional instructions.
 * Variant chooses the wording inside each generator and the order of the command reference. The
 * grammar always comes from the single table kRecordedGrammar, which the Synthetic variant
 * reshapes through kSyntheticGrammar by dropping ASK_CLARIFICATION and rewording three lines.
 */
#include "engine/automation_agent_prompt/executor_prompt_parts.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/home_folder.hpp"
#include "core/time.hpp"
#include "core/utf8.hpp"
#include "engine/cli_probe/cli_probe.hpp"

namespace engine::automation_agent_prompt {
namespace {

// Documents LAUNCH through MEMORY_SAVE as one text built by appending. Recorded adds the
// exact-application-name rule, the browser requirement for URL, the takeover thresholds and the
// whole ASK_CLARIFICATION entry. Synthetic gets only the closing "Data only" line.
std::string launch_to_memory(Variant variant) {
    const bool recorded = variant == Variant::Recorded;
    std::string out;
    out +=
        "\n**LAUNCH:<app_name>**\n"
        "- Opens the application, or brings it to the front when it is already running\n"
        "- ⚠️ NEVER use LAUNCH:Terminal — use TERMINAL_RUN for ALL terminal/shell commands!\n";
    if (recorded)
        out +=
            "- Use the EXACT application names from the generalized script (e.g., \"Google Chrome\" not "
            "\"Chrome\")\n";
    out +=
        "\n**CLICK:<element_number>**\n"
        "- Clicks the element with that number in the current element list\n"
        "- Give the element number only: just \"CLICK:7\", never its text or role\n"
        "\n**TYPE:<element_number>:<text>**\n"
        "- Types the text into the element with that number\n"
        "- Several fields in one command: TYPE:<element_number>:<text>:::<element_number>:<text>...\n"
        "- TYPE does NOT press ENTER automatically! Follow with PRESS:enter when the form needs it\n"
        "\n**URL:<element_number>:<url>**\n"
        "- Types the address into the browser's address bar (the element number of the bar) and opens it\n";
    if (recorded) out += "- Needs a browser as the active application\n";
    out +=
        "- When typing in URLs, make sure to add / at the end of sites (https://example.com/)\n"
        "\n**EXCEL_TYPE:<cell>:<value>|||<cell>:<value>...**\n"
        "- Microsoft Excel only, while it is active with a worksheet open\n"
        "- Cell and value pairs joined by three bar characters; a value may be a formula (=SUM(A1:A10))\n"
        "\n**PRESS:<key>**\n"
        "- Presses a key or a combination: cmd+c, escape, tab, enter, cmd+shift+t\n"
        "- Prefer UI elements when one does the job; to insert text from memory use TYPE\n"
        "\n**WAIT:<seconds>**\n"
        "- Waits for the screen to settle. DEFAULT TO WAIT:1 UNLESS SURE YOU NEED MORE TIME\n"
        "\n**COMPLETE**\n"
        "- The whole task is finished; your memory is shown to the user as the result\n"
        "\n**STUCK**\n"
        "- Nothing works any more: the system makes a new plan from your action history\n"
        "\n**REQUEST_TAKEOVER:<reason>**\n"
        "- Last resort: asks the user to act by hand and waits until they are done\n";
    // ASK_CLARIFICATION is documented only inside this Recorded block. That keeps the reference in
    // step with the Synthetic grammar, which drops the command, so the model is never taught a
    // command its grammar forbids.
    if (recorded)
        out +=
            "- Only after AT LEAST 5-7 ACTIONS of trying and after ALL_ELEMENTS; for a CAPTCHA only after "
            "waiting at least 5 seconds\n"
            "- Never invent credentials: ask for a takeover when a login needs them\n"
            "\n**ASK_CLARIFICATION:<question>**\n"
            "- Asks the user a question and waits for the answer\n"
            "- Only after trying the step AT LEAST 3 TIMES\n";
    out +=
        "\n**ALL_ELEMENTS**\n"
        "- Shows all interactive elements, not just the default 500\n"
        "\n**FULL_TEXT**\n"
        "- Shows the complete text of the page or document; use it instead of scrolling\n"
        "\n**MEMORY_SAVE:<text>**\n"
        "- Adds the text to your memory for later steps and for the final result\n"
        "- Be concise but complete - you have 5000 chars total\n"
        "- One save per source page or document\n";
    if (!recorded) out += "- Data only, no reasoning\n";
    return out;
}

// Recorded writes a short description of TERMINAL_RUN and names the passed product_folder.
// Synthetic ignores that parameter and writes its own fixed path and macOS guidance instead. The
// lines after the branch are common to both variants.
std::string terminal(Variant variant, std::string_view product_folder) {
    const bool recorded = variant == Variant::Recorded;
    std::string out;
    out += "\n**TERMINAL_RUN:<command>**\n";
    if (recorded) {
        out +=
            "- Runs one shell command and returns its output\n"
            "- Commands timeout after 15 minutes!\n"
            "- Commands must be <2000 chars!\n";
    } else {
        out +=
            "- Execute a shell command via the system terminal (/bin/zsh on macOS)\n"
            "- ⚠️ IMPORTANT: Use macOS-compatible commands! (e.g., `ls` not `dir`)\n"
            "⚠️ AVOID SLOW COMMANDS - Commands timeout after 15 minutes!\n"
            "- ✗ BAD: find ~ -name '*project*' (searches entire home - too slow!)\n"
            "- ✓ GOOD: ls ~/Vestrel or find ~/Vestrel -name '*project*'\n";
    }
    out +=
        "- One line only, no heredocs: write files with WRITE_FILE\n"
        "- Commands outside the allowlist wait for the user's approval\n"
        "- No interactive commands: pass flags such as --yes or -y\n"
        "- Coding work goes through the claude command line: claude -p \"<task>\", and claude -p --continue "
        "\"<follow-up>\" for follow-ups; never prefix it with cd, never pass --permission-mode\n";
    // For Recorded this is whatever product_folder() returned, including its placeholder text when
    // there is no home folder.
    if (recorded)
        out += fmt::format("- Projects live in {} by default - search there first\n", product_folder);
    else
        out += "- Projects are in ~/Vestrel by default - search there first\n";
    out +=
        "\n**TERMINAL_BACKGROUND:<command>**\n"
        "- Starts a server or watcher that never exits and returns its process id at once\n";
    return out;
}

// Identical for both variants. Only its position differs: Synthetic places it before the
// background-process checks, and Recorded places it after the search entry.
std::string files_and_web() {
    return "\n**WRITE_FILE:<path>**\n"
           "- A block of several lines: the path on the first line, the file content on the following "
           "lines,\n"
           "  then a line \"WRITE_FILE_END || <explanation>\"\n"
           "- Creates missing parent folders and overwrites an existing file\n"
           "\n**FETCH_PAGES:<url1>,<url2>,...**\n"
           "- Fetches pages over HTTP (up to 8 URLs, comma-separated) without a browser, ~3s total\n"
           "- Batch 3–8 related URLs in one fetch; ONE FETCH PER URL PER RUN\n"
           "- Save what you found with MEMORY_SAVE at once\n"
           "\n**DELEGATE_TO_CLOUD:<task>**\n"
           "- Hands a browser-only sub-task to a cloud machine and waits for its result\n"
           "- Write a self-contained brief; it may span several lines\n"
           "- Not for short (< 30 sec) browser tasks\n"
           "- The result arrives in memory tagged [from cloud delegation: ...]; do not save it again\n";
}

// These three commands take the process id that TERMINAL_BACKGROUND returns, so they are
// documented right after it in both variants.
std::string background_checks() {
    return "\n**TERMINAL_CHECK:<process_id>**\n"
           "- Tells whether a background process is still running\n"
           "\n**TERMINAL_KILL:<process_id>**\n"
           "- Stops a background process\n"
           "\n**TERMINAL_READ:<process_id>**\n"
           "- Reads the output a background process wrote so far\n";
}

std::string google_search() {
    return "\n**GOOGLE_SEARCH:<query>**\n"
           "- Opens Chrome on the search results page for the query; public information only\n";
}

// Produces a leading line break, the rule, the heading and the rule again, with no trailing break,
// so each caller supplies the break that follows. For example, ruled_heading("# OBJECTIVE") gives
// "\n" + rule + "\n# OBJECTIVE\n" + rule.
std::string ruled_heading(std::string_view heading) {
    return fmt::format("\n{}\n{}\n{}", kRuleLine, heading, kRuleLine);
}

// Variant-independent, and written straight after the caller's principles text.
std::string system_information_and_element_format() {
    return "\n## SYSTEM INFORMATION\n"
           "- Operating System: macOS\n"
           "- Keyboard shortcuts: Select All (cmd+a), Copy (cmd+c), Paste (cmd+v), Cut (cmd+x)\n"
           "\n## UI ELEMENT FORMAT\n"
           "UI elements are shown in a compact format:\n"
           "- T: Type (e.g., AXButton, AXTextField, AXLink)\n"
           "- N: Name/Title (only shown if non-empty)\n"
           "- V: Value (only shown if non-empty)\n"
           "- D: Description (only shown if non-empty)\n"
           "\n"
           "Example: \"T:AXButton | D:Submit\" means a button with description \"Submit\"\n";
}

// The clock is read once, so the date and time lines come from the same instant. Only Synthetic
// shows the time of day. Recorded's shortcut heading allows other shortcuts, while Synthetic's
// does not.
std::string system_context(Variant variant) {
    const auto now = core::time::now();
    std::string out = "\n# SYSTEM CONTEXT\n- OPERATING SYSTEM: macOS\n";
    out += fmt::format("- CURRENT DATE: {}\n", core::time::format_local(now, "%Y-%m-%d"));
    if (variant == Variant::Synthetic)
        out += fmt::format("- CURRENT TIME: {}\n", core::time::format_local(now, "%H:%M:%S"));
    out += variant == Variant::Recorded ? "\n# SYSTEM SHORTCUTS (OR USE OTHER ONES AS APPROPRIATE)\n"
                                        : "\n# SYSTEM SHORTCUTS\n";
    out +=
        "- Select All: cmd+a\n- Copy: cmd+c\n- Paste: cmd+v\n- Cut: cmd+x\n"
        "\n# FILE-SAVING RULES\n1. Always create a new file unless explicitly instructed otherwise\n";
    return out;
}

// Both branches start with the same heading and allow-list note; Synthetic also states that
// clarification questions are unavailable. Synthetic order: launch-to-memory, terminal, files and
// web, background checks, search. Recorded order: launch-to-memory, terminal, background checks,
// search, files and web.
std::string command_reference(Variant variant, std::string_view product_folder) {
    std::string out = ruled_heading("# COMMAND REFERENCE (USE EXACTLY AS SHOWN)");
    out += "\n⚠️ IMPORTANT: ONLY the commands listed below are allowed.\n";
    if (variant == Variant::Synthetic) {
        out +=
            "⚠️ NOTE: ASK_CLARIFICATION is NOT available for synthetic plan tasks - you must adapt "
            "autonomously!\n";
        return out + launch_to_memory(variant) + terminal(variant, product_folder) + files_and_web() +
               background_checks() + google_search();
    }
    return out + launch_to_memory(variant) + terminal(variant, product_folder) + background_checks() +
           google_search() + files_and_web();
}

// The synthetic prompt teaches no clarification question and words three lines its own way.
const GrammarEdit kSyntheticGrammar{
    .dropped = {"ASK_CLARIFICATION"},
    .replaced = {{"EXCEL_TYPE", "EXCEL_TYPE:<cell>:<value>[|||<cell>:<value>...] || <explanation>"},
                 {"TERMINAL_RUN", "TERMINAL_RUN:<shell command> || <explanation>  # Run terminal command"},
                 {"TERMINAL_BACKGROUND",
                  "TERMINAL_BACKGROUND:<shell command> || <explanation>  # Start background process"}}};

// Recorded passes an empty GrammarEdit, so the table goes through unchanged: nothing is dropped or
// replaced, and no table command is empty, so nothing is inserted. Synthetic uses
// kSyntheticGrammar. The closing sentence differs by variant.
std::string command_grammar(Variant variant) {
    const bool recorded = variant == Variant::Recorded;
    std::string out = ruled_heading("# COMMAND GRAMMAR (STRICT)") + "\n";
    out += grammar_text(edited_grammar(recorded ? GrammarEdit{} : kSyntheticGrammar));
    out +=
        "\n"
        "❌ DO NOT invent commands! Any command not listed here will cause a parse error and waste an "
        "action.\n"
        "❌ DO NOT use PRESS:pagedown to scroll web pages - use FULL_TEXT to get all page content instead.\n"
        "📄 Long documents and pages: FULL_TEXT once, then ONE MEMORY_SAVE with everything you need.\n"
        "📄 PRESS:pagedown only scrolls desktop applications, never web pages.\n";
    out += recorded
               ? "Choose the command that best contributes to thoroughly completing the task objective.\n"
               : "Choose the command that best advances toward the objective.\n";
    return out;
}

}  // namespace

namespace {

// The single ordered source of grammar lines for both prompts. The command key is what GrammarEdit
// matches against. WRITE_FILE's text contains embedded line breaks, so grammar_text prints it over
// three lines. The table has 23 entries, so the Synthetic grammar has 22 after dropping
// ASK_CLARIFICATION.
constexpr GrammarLine kRecordedGrammar[] = {
    {"LAUNCH", "LAUNCH:<app_name> || <explanation>"},
    {"CLICK", "CLICK:<element_number> || <explanation>"},
    {"TYPE", "TYPE:<element_number>:<text>[:::<element_number>:<text>...] || <explanation>"},
    {"URL", "URL:<element_number>:<url> || <explanation>"},
    {"PRESS", "PRESS:<key|keycombo> || <explanation>"},
    {"WAIT", "WAIT:<seconds> || <explanation>"},
    {"COMPLETE", "COMPLETE || <explanation with evidence>"},
    {"STUCK", "STUCK || <explanation of why stuck and what was tried>"},
    {"REQUEST_TAKEOVER", "REQUEST_TAKEOVER:<detailed instructions> || <explanation>"},
    {"ASK_CLARIFICATION", "ASK_CLARIFICATION:<question> || <explanation>"},
    {"ALL_ELEMENTS", "ALL_ELEMENTS || <explanation>"},
    {"FULL_TEXT", "FULL_TEXT || <explanation>"},
    {"MEMORY_SAVE", "MEMORY_SAVE:<plain language notes> || <explanation>"},
    {"EXCEL_TYPE",
     "EXCEL_TYPE:<cell>:<value>[|||<cell>:<value>...] || <explanation>  # value can be text, number, or "
     "formula "
     "(=SUM(A1:A10))"},
    {"TERMINAL_RUN", "TERMINAL_RUN:<shell command> || <explanation>  # (macOS) Run terminal command"},
    {"TERMINAL_BACKGROUND",
     "TERMINAL_BACKGROUND:<shell command> || <explanation>  # (macOS) Start background process"},
    {"TERMINAL_CHECK", "TERMINAL_CHECK:<process_id> || <explanation>  # Check background process status"},
    {"TERMINAL_KILL", "TERMINAL_KILL:<process_id> || <explanation>  # Stop background process"},
    {"TERMINAL_READ", "TERMINAL_READ:<process_id> || <explanation>  # Read background process output"},
    {"GOOGLE_SEARCH",
     "GOOGLE_SEARCH:<query> || <explanation>  # Quick Google search (opens Chrome, navigates to results)"},
    {"FETCH_PAGES",
     "FETCH_PAGES:<url1>,<url2>,... || <explanation>  # Parallel HTTP fetch (no browser); see FETCH_PAGES "
     "rules above"},
    {"WRITE_FILE",
     "WRITE_FILE:<file_path>   # Write file directly (multi-line block, see "
     "below)\n<content>\nWRITE_FILE_END || "
     "<explanation>"},
    {"DELEGATE_TO_CLOUD",
     "DELEGATE_TO_CLOUD:<self-contained brief> || <explanation>  # Hand a browser-only sub-task to a cloud "
     "VM and "
     "wait for the result (multi-line brief allowed)"},
};

}  // namespace

// Walks the table in order. A dropped command is skipped. A kept command has its text swapped for
// each matching replacement, and since the loop does not stop, the last matching pair wins. The
// inserted lines follow inserted_after even when that command was itself dropped, because that
// check sits outside the drop test.
std::vector<GrammarLine> edited_grammar(const GrammarEdit& edit) {
    std::vector<GrammarLine> lines;
    // Each entry is taken by value, so replacing its text leaves the constant table unchanged.
    for (GrammarLine line : kRecordedGrammar) {
        if (std::ranges::find(edit.dropped, line.command) == edit.dropped.end()) {
            for (const auto& [command, text] : edit.replaced)
                if (command == line.command) line.text = text;
            lines.push_back(line);
        }
        // The insertion happens once per matching command; with duplicate keys in the table it
        // would happen again.
        if (line.command == edit.inserted_after)
            lines.insert(lines.end(), edit.inserted.begin(), edit.inserted.end());
    }
    return lines;
}

// Each text is appended with one line break. An empty vector gives an empty string.
std::string grammar_text(const std::vector<GrammarLine>& lines) {
    std::string out;
    for (const auto& line : lines) fmt::format_to(std::back_inserter(out), "{}\n", line.text);
    return out;
}

// When core::home_folder() has no value, the result is a literal placeholder in braces rather than
// a path. Otherwise the joined path's string is passed through core::utf8::decode_lossy before
// being returned.
std::string product_folder() {
    const auto home = core::home_folder();
    if (!home) return "{vestrel_dir}";
    return core::utf8::decode_lossy((*home / "Vestrel").string());
}

// The sections are always written in the same order, and only the tail depends on the optional
// inputs. The "# OBJECTIVE" heading is written even when objective is absent.
std::string executor_prompt(Variant variant, const FixedTexts& texts, std::string_view product_folder,
                            const std::optional<std::string>& objective,
                            const std::optional<std::string>& additional_instructions,
                            const std::optional<std::string>& extra_block) {
    std::string out(texts.opening);
    out += texts.principles;
    out += system_information_and_element_format();
    out += texts.context;
    out += system_context(variant);
    out += texts.memory_usage;
    out += command_reference(variant, product_folder);
    out += ruled_heading("# YOUR RESPONSE FORMAT");
    out += texts.response_format;
    out += command_grammar(variant);
    // Appended verbatim, directly after the grammar's final sentence, with no separator added.
    if (extra_block) out += *extra_block;
    // The tool list is included only when cli_probe::get_cached_tools_str() returns a value. It
    // sits between the extra block and the objective.
    if (auto tools = cli_probe::get_cached_tools_str()) out += *tools;
    out += ruled_heading("# OBJECTIVE");
    // The objective is wrapped in line breaks; when it is absent, the heading stands alone.
    if (objective) out += "\n" + *objective + "\n";
    // Three conditions must all hold. Absent, empty or exactly "None provided" instructions drop
    // the whole section. Text differing only in case or surrounding spaces counts as given.
    if (additional_instructions && !additional_instructions->empty() &&
        *additional_instructions != "None provided") {
        out += ruled_heading("# ADDITIONAL INSTRUCTIONS");
        out += "\n⚠️ THESE ARE PRIMARY DIRECTIVES FOR THIS RUN - FOLLOW THEM ABOVE ALL ELSE ⚠️\n\n";
        out += *additional_instructions + "\n";
    }
    return out;
}

// Both prompt builders use this same header for their task-context section.
std::string task_context_header() { return ruled_heading("# TASK CONTEXT"); }

// Returns false for an absent value, an empty string, or exactly "Not available". Any other text,
// such as "not available" in lower case, counts as given.
bool is_given(const std::optional<std::string>& text) {
    return text && !text->empty() && *text != "Not available";
}

}  // namespace engine::automation_agent_prompt
