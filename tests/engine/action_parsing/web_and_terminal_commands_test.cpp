// URL, terminal, file, memory, search, fetch and delegation commands.
#include "engine/action_parsing/terminal_commands.hpp"
#include "engine/action_parsing/web_commands.hpp"

#include <gtest/gtest.h>

#include "reply_cases.hpp"

namespace {

using namespace reply_cases;
namespace parsing = engine::action_parsing;

// The twelve_buttons resolver reports element 3 as "AXButton:Item 3" in Safari, so every row aimed
// at element 3 expects this target and app name.
ParsedAction navigated(std::string url, std::string reasoning = "r") {
    return action(ActionType::NavigateURL, "Safari", "AXButton:Item 3", Parameters{{"url", std::move(url)}},
                  std::move(reasoning));
}

// Terminal actions carry the Terminal app name, no target, and the row's own parameters.
ParsedAction in_terminal(ActionType type, Parameters parameters, std::string reasoning = "r") {
    return action(type, "Terminal", none, std::move(parameters), std::move(reasoning));
}

// File writes name no app or target; path and content are their only parameters.
ParsedAction file(std::string path, std::string content, std::string reasoning) {
    return action(ActionType::WriteFile, none, none,
                  Parameters{{"path", std::move(path)}, {"content", std::move(content)}},
                  std::move(reasoning));
}

ParsedAction memory(std::string text, std::string reasoning) {
    return action(ActionType::MemorySave, none, none, Parameters{{"memory", std::move(text)}},
                  std::move(reasoning));
}

// The address after the index is kept verbatim, including a leading space and inner colons. A
// doubled URL: keyword and spaces round the index are accepted. Without an index, 'https' is read
// as the element reference and refused. Index 30 lies past the twelve fake elements.
TEST(WebAndTerminalCommands, UrlKeepsTheAddressAsWritten) {
    expect_replies({
        {"URL:3:https://example.com/a?b=c || go", navigated("https://example.com/a?b=c", "go")},
        {"URL:3:scheme:rest || r", navigated("scheme:rest")},
        {"URL:3: scheme:rest || r", navigated(" scheme:rest")},
        {"URL:URL: 3 :x || r", navigated("x")},
        {"URL:https://example.com || r", error("Invalid element reference 'https'. Please use a number to "
                                               "reference an element from the list.")},
        {"URL:3 || r", error("URL parameter is missing. Use URL:<element_number>:<url> format.")},
        {"URL:30:https://example.com || r", error("No element found at index 30")},
    });
}

// The last "::" splits the command from the folder, with spaces trimmed, so an earlier "::" stays
// in the command; an empty folder drops cwd. Reasoning follows the last " || ", so bars inside the
// command stay. With no separator, the generic "Executing:" reasoning is used. Process commands
// keep their whole argument as the id.
TEST(WebAndTerminalCommands, TerminalCommandsAndTheirFolder) {
    expect_replies({
        {"TERMINAL_RUN:ls -la::/tmp || list",
         in_terminal(ActionType::TerminalRun, {{"command", "ls -la"}, {"cwd", "/tmp"}}, "list")},
        {"TERMINAL_RUN:echo a::b :: /tmp || r",
         in_terminal(ActionType::TerminalRun, {{"command", "echo a::b"}, {"cwd", "/tmp"}})},
        {"TERMINAL_RUN:ls:: || r", in_terminal(ActionType::TerminalRun, {{"command", "ls"}})},
        {"TERMINAL_RUN:grep 'a || b' notes.txt || search",
         in_terminal(ActionType::TerminalRun, {{"command", "grep 'a || b' notes.txt"}}, "search")},
        {"TERMINAL_RUN:cd src &&\nmake || build",
         in_terminal(ActionType::TerminalRun, {{"command", "cd src &&\nmake"}}, "build")},
        {"TERMINAL_RUN:ls",
         in_terminal(ActionType::TerminalRun, {{"command", "ls"}}, "Executing: TERMINAL_RUN:ls")},
        {"TERMINAL_RUN: || r", error("TERMINAL_RUN requires a command")},
        {"TERMINAL_BACKGROUND:npm run dev::web || serve",
         in_terminal(ActionType::TerminalBackground, {{"command", "npm run dev"}, {"cwd", "web"}}, "serve")},
        {"TERMINAL_BACKGROUND: || r", error("TERMINAL_BACKGROUND requires a command")},
        {"TERMINAL_CHECK:42 || r", in_terminal(ActionType::TerminalCheck, {{"process_id", "42"}})},
        {"TERMINAL_KILL:a::b || r", in_terminal(ActionType::TerminalKill, {{"process_id", "a::b"}})},
        {"TERMINAL_READ:42 || r", in_terminal(ActionType::TerminalRead, {{"process_id", "42"}})},
        {"TERMINAL_KILL: || r", error("TERMINAL_KILL requires a process_id")},
        {"TERMINAL_CHECK: || r", error("TERMINAL_CHECK requires a process_id")},
        {"TERMINAL_READ: || r", error("TERMINAL_READ requires a process_id")},
    });
}

// Without WRITE_FILE_END, content runs to the last " || " and loses trailing spaces. With the
// marker, everything before it is content, and reasoning follows the separator after it. A reply
// that starts with WRITE_FILE stays a file despite a later MEMORY_SAVE; after leading prose,
// MEMORY_SAVE wins. An empty reasoning after a separator stays empty.
TEST(WebAndTerminalCommands, FileAndMemoryBlocks) {
    expect_replies({
        {"WRITE_FILE: /tmp/a.txt || one line",
         error("WRITE_FILE requires content after the file path (use multi-line format)")},
        {"WRITE_FILE:  \nbody", error("WRITE_FILE requires a file path")},
        {"WRITE_FILE: a.txt\n", file("a.txt", "", "Writing file: a.txt")},
        {"WRITE_FILE: a.txt\r\nbody", file("a.txt", "body", "Writing file: a.txt")},
        // With the end marker, everything before it is content, separators included.
        {"WRITE_FILE: a.txt\nline one\n\nx || y\nWRITE_FILE_END || done",
         file("a.txt", "line one\n\nx || y", "done")},
        {"WRITE_FILE: a.txt\nbody\n\nWRITE_FILE_END", file("a.txt", "body\n", "Writing file: a.txt")},
        {"WRITE_FILE: a.txt\nbody\nWRITE_FILE_END then || one || two", file("a.txt", "body", "one || two")},
        // Without it, the last separator of the reply ends the content.
        {"WRITE_FILE: a.txt\nx || y\nlast line   \n || saved", file("a.txt", "x || y\nlast line", "saved")},
        {"Writing it now.\nWRITE_FILE: a.txt\n  indented\n",
         file("a.txt", "  indented\n", "Writing file: a.txt")},
        {"Writing it now.\nWRITE_FILE: a.txt\nCLICK:5 || r", file("a.txt", "CLICK:5", "r")},
        // A reply that starts as a file is one; elsewhere a memory save wins.
        {"WRITE_FILE: a.txt\nbody || r\nMEMORY_SAVE: x", file("a.txt", "body", "r\nMEMORY_SAVE: x")},
        {"Here\nWRITE_FILE: a.txt\nMEMORY_SAVE: x || y", memory("x", "y")},
        {"MEMORY_SAVE: revenue 5M\nprofit 1M || from the report",
         memory("revenue 5M\nprofit 1M", "from the report")},
        {"Found it.\nMEMORY_SAVE: a || b || c", memory("a || b", "c")},
        {"MEMORY_SAVE: price 5", memory("price 5", "Storing memory for later use")},
        {"MEMORY_SAVE: price 5 || ", memory("price 5", "")},
        {"CLICK:5 || MEMORY_SAVE: only here", memory("only here", "Storing memory for later use")},
    });
}

TEST(WebAndTerminalCommands, SearchFetchAndDelegation) {
    expect_replies({
        {"GOOGLE_SEARCH:best pizza near me || find",
         action(ActionType::GoogleSearch, "Google Chrome", none, Parameters{{"query", "best pizza near me"}},
                "find")},
        {"GOOGLE_SEARCH:GOOGLE_SEARCH: q || r",
         action(ActionType::GoogleSearch, "Google Chrome", none, Parameters{{"query", "q"}}, "r")},
        {"GOOGLE_SEARCH: || r", error("GOOGLE_SEARCH requires a search query")},
        {"FETCH_PAGES: https://a.com , ftp://b.org, http://c.org/x,HTTPS://d.org || read",
         action(ActionType::FetchPages, none, none, Parameters{{"urls", "https://a.com,http://c.org/x"}},
                "read")},
        {"FETCH_PAGES:ftp://x.org, HTTPS://y.org || r", error("FETCH_PAGES requires valid HTTP URLs")},
        {"FETCH_PAGES: || r", error("FETCH_PAGES requires at least one URL")},
        {"DELEGATE_TO_CLOUD:Research the market\nfor A || B || because",
         action(ActionType::DelegateToCloud, none, none,
                Parameters{{"task", "Research the market\nfor A || B"}}, "because")},
        {"DELEGATE_TO_CLOUD:DELEGATE_TO_CLOUD: brief",
         action(ActionType::DelegateToCloud, none, none, Parameters{{"task", "brief"}},
                "Executing: DELEGATE_TO_CLOUD:DELEGATE_TO_CLOUD: brief")},
        {"DELEGATE_TO_CLOUD: || r", error("DELEGATE_TO_CLOUD requires a non-empty task brief")},
        {"Plan:\nDELEGATE_TO_CLOUD:task || r", not_a_command("Plan:\nDELEGATE_TO_CLOUD:task || r")},
    });
}

// Calling a parser directly with an empty reasoning gives that command's own default. This differs
// from the generic "Executing:" text that parse_agent_action gave TERMINAL_RUN:ls above.
TEST(WebAndTerminalCommands, OwnDefaultReasonings) {
    struct Case {
        ParsedAction got;
        const char* reasoning;
    };
    // Unwraps only the outer optional; each reply here is recognised, and the loop checks whether
    // the inner result is an action.
    auto terminal = [](const char* command) { return *parsing::parse_terminal_command(command, ""); };
    const Case cases[] = {
        {parsing::parse_url_command("URL:3:https://a.org", "", twelve_buttons()),
         "Navigating to https://a.org via element 3"},
        {terminal("TERMINAL_RUN:ls::/tmp"), "Running terminal command: ls"},
        {terminal("TERMINAL_BACKGROUND:npm start"), "Starting background process: npm start"},
        {terminal("TERMINAL_CHECK:7"), "Checking process status: 7"},
        {terminal("TERMINAL_KILL:7"), "Killing process: 7"},
        {terminal("TERMINAL_READ:7"), "Reading process output: 7"},
        {parsing::parse_google_search_command("GOOGLE_SEARCH:cats", ""), "Searching Google for: cats"},
        {parsing::parse_fetch_pages_command("FETCH_PAGES:https://a.org,x,http://b.org", ""),
         "Fetching 2 page(s)"},
    };
    // ASSERT stops at a row that gave an error, since reading its reasoning needs an action;
    // FETCH_PAGES counts only its two http addresses.
    for (const auto& c : cases) {
        ASSERT_TRUE(c.got.has_value()) << c.reasoning;
        EXPECT_EQ(c.got->reasoning, c.reasoning);
    }
    // Without the colon after the name, the terminal parser does not take the reply at all.
    EXPECT_FALSE(parsing::parse_terminal_command("TERMINAL_RUN ls", "r").has_value());
}

// Detection finds a name after other text, but it needs the colon and the upper-case spelling.
TEST(WebAndTerminalCommands, TerminalNamesAreFoundAnywhere) {
    EXPECT_TRUE(parsing::contains_terminal_command("then TERMINAL_READ:4"));
    EXPECT_FALSE(parsing::contains_terminal_command("TERMINAL_RUN ls"));
    EXPECT_FALSE(parsing::contains_terminal_command("terminal_run:ls"));
}

}  // namespace
