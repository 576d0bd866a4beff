/*
 * Checks parse_agent_action on whole replies against the twelve-button resolver, above all which
 * kind of command wins when a reply can be read more than one way. One test covers blanks and
 * prose before a command, words that take over from anywhere, separator splitting, the JSON
 * fallback and defaults. Others cover arguments holding COMPLETE or STUCK and where those two
 * words count as commands. LogCapture hooks a ring-buffer sink onto the action-parsing logger, so
 * the last test can compare warnings, which must show typed text and cell data only as a length.
 */
#include "engine/action_parsing/parse_agent_action.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "engine/action_parsing/module_log.hpp"
#include "reply_cases.hpp"

namespace {

using namespace reply_cases;

// Application name that element commands take from the resolver's state.
const std::string kSafariApp = "Safari";

TEST(ReplyGrammar, OrderOfExaminationDecidesEveryTie) {
    const std::string wide(60, 'x');
    // Sixty é take 120 bytes in UTF-8, so a default cut by bytes would land in the middle of a
    // character.
    const std::string accents = [] {
        std::string text;
        for (int i = 0; i < 60; ++i) text += "é";
        return text;
    }();
    // The default reasoning is Executing: plus the first 50 characters of the command. LAUNCH:
    // takes 7 of them, leaving 43 characters of the argument.
    std::string accents_43;
    for (int i = 0; i < 43; ++i) accents_43 += "é";

    // Blanks around the reply (no-break space, tab, CR LF), a code fence and prose lines before
    // the command are passed over. FULL_TEXT and ALL_ELEMENTS win wherever they appear, even after
    // another command. A reply that is a whole command splits its reasoning at the last ' || ',
    // while a command found on a later line splits at the first. With no command, a JSON object in
    // the reply is decoded. If nothing decodes, the reply is not a command, and an unknown action
    // type is reported with the response and the decoder's message.
    expect_replies({
        {"CLICK:5 || Open menu",
         action(ActionType::ClickElement, kSafariApp, "AXButton:Item 5", none, "Open menu")},
        {"CLICK:5", action(ActionType::ClickElement, kSafariApp, "AXButton:Item 5", none, "Executing: CLICK:5")},
        {"  CLICK:5 || go  \n", action(ActionType::ClickElement, kSafariApp, "AXButton:Item 5", none, "go")},
        // Prose lines before the command are passed over.
        {"I will open the menu.\n\nCLICK:5 || Open menu",
         action(ActionType::ClickElement, kSafariApp, "AXButton:Item 5", none, "Open menu")},
        {"Thinking\r\nCLICK:5 || go\r\n",
         action(ActionType::ClickElement, kSafariApp, "AXButton:Item 5", none, "go")},
        {"```\nCLICK:5 || fenced\n```",
         action(ActionType::ClickElement, kSafariApp, "AXButton:Item 5", none, "fenced")},
        // ... unless they hold a word that a row takes anywhere.
        {"Let me use FULL_TEXT first\nCLICK:5 || x",
         action(ActionType::FullText, none, none, none, "Need to see complete text content from the page")},
        {"ALL_ELEMENTS || show me", action(ActionType::AllElements, none, none, none, "show me")},
        {"CLICK:5 then ALL_ELEMENTS || x", action(ActionType::AllElements, none, none, none, "x")},
        {"ALL_ELEMENTS",
         action(ActionType::AllElements, none, none, none, "Need to see all available UI elements")},
        // BROWSER_CONSOLE: alone or with words after a blank, never with a colon.
        {"BROWSER_CONSOLE", action(ActionType::BrowserConsole, none, none, none,
                                   "Checking browser console for JavaScript errors")},
        {"BROWSER_CONSOLE check errors || look",
         action(ActionType::BrowserConsole, none, none, none, "look")},
        {"BROWSER_CONSOLE: || look", not_a_command("BROWSER_CONSOLE: || look")},
        // A review word in the command keeps the reasoning empty for the row's own default.
        {"COMPLETE, no errors in BROWSER_CONSOLE",
         action(ActionType::Complete, none, none, none, "Marking current task as completed")},
        {"CLICK:5 BROWSER_CONSOLE", action(ActionType::ClickElement, kSafariApp, "AXButton:Item 5", none,
                                           "Clicking element 5 (Type: AXButton, Title: Item 5)")},
        {"LAUNCH:Mail BROWSER_CONSOLE", action(ActionType::LaunchApp, "Mail BROWSER_CONSOLE", none, none,
                                               "Launching application 'Mail BROWSER_CONSOLE'")},
        // Whole-reply commands split at the last separator, line commands at the first.
        {"TYPE:3:hello || first || second", action(ActionType::TypeText, kSafariApp, "AXButton:Item 3",
                                                   Parameters{{"text", "hello || first"}}, "second")},
        {"\u00a0\n\tTYPE:3:hello || first || second",
         action(ActionType::TypeText, kSafariApp, "AXButton:Item 3", Parameters{{"text", "hello || first"}},
                "second")},
        {"Typing now\nTYPE:3:hello || first || second",
         action(ActionType::TypeText, kSafariApp, "AXButton:Item 3", Parameters{{"text", "hello"}},
                "first || second")},
        // A marker only in the reasoning passes the gate but no row sees it.
        {"I think so || CLICK:5", not_a_command("I think so || CLICK:5")},
        {"click:5 || lower case", not_a_command("click:5 || lower case")},
        {"", not_a_command("")},
        {"} reversed {", not_a_command("} reversed {")},
        // Without a command the reply may be the JSON form of an action.
        {R"({"action_type": "ClickElement", "target_element": "AXButton:Any", "reasoning": "json"})",
         action(ActionType::ClickElement, none, "AXButton:Any", none, "json")},
        {R"(Here you go: {"action_type": "Complete", "reasoning": "done"} thanks)",
         action(ActionType::Complete, none, none, none, "done")},
        {R"({"action_type": "Click", "reasoning": "x"})",
         error(
             R"(Invalid command format. Response: '{"action_type": "Click", "reasoning": "x"}'. Error: unknown variant `Click`)")},
        // The inline rows.
        {"LAUNCH:Safari || open", action(ActionType::LaunchApp, "Safari", none, none, "open")},
        {"LAUNCH: Mail", action(ActionType::LaunchApp, "Mail", none, none, "Executing: LAUNCH: Mail")},
        {"WAIT:2 || settle",
         action(ActionType::WaitTime, none, none, Parameters{{"wait_time", "2"}}, "settle")},
        {"COMPLETE || done", action(ActionType::Complete, none, none, none, "done")},
        {"STUCK || no way on", action(ActionType::Stuck, none, none, none, "no way on")},
        {"REQUEST_TAKEOVER:Solve the captcha || need a human",
         action(ActionType::RequestTakeover, none, none, Parameters{{"instructions", "Solve the captcha"}},
                "need a human")},
        {"ASK_CLARIFICATION:Which file? || unsure",
         action(ActionType::AskClarification, none, none, Parameters{{"question", "Which file?"}}, "unsure")},
        // The default takes 50 characters, not bytes.
        {"LAUNCH:" + wide,
         action(ActionType::LaunchApp, wide, none, none, "Executing: LAUNCH:" + wide.substr(0, 43))},
        {"LAUNCH:" + accents,
         action(ActionType::LaunchApp, accents, none, none, "Executing: LAUNCH:" + accents_43)},
    });
}

TEST(ReplyGrammar, MendedTies) {
    // COMPLETE or STUCK inside another command's arguments leaves that command in charge, whether
    // they sit in a cell value, instructions, a question, a URL, typed text or a search query. A
    // reply that opens with WRITE_FILE: is read as a file up to WRITE_FILE_END, whatever its body
    // holds. When prose comes first, a MEMORY_SAVE: line takes over instead.
    expect_replies({
        // A command keeps its own row even when its arguments hold COMPLETE or STUCK.
        {"EXCEL_SET_CELL:B2:COMPLETE || x",
         action(ActionType::ExcelCommand, "Microsoft Excel", none,
                Parameters{{"command", "EXCEL_SET_CELL"}, {"cell", "B2"}, {"value", "COMPLETE"}}, "x")},
        {"REQUEST_TAKEOVER:please COMPLETE the captcha || x",
         action(ActionType::RequestTakeover, none, none,
                Parameters{{"instructions", "please COMPLETE the captcha"}}, "x")},
        {"ASK_CLARIFICATION:Is the STUCK order resent? || x",
         action(ActionType::AskClarification, none, none,
                Parameters{{"question", "Is the STUCK order resent?"}}, "x")},
        {"Filling in\nEXCEL_TYPE:A1:COMPLETE || x", action(ActionType::ExcelType, "Microsoft Excel", none,
                                                           Parameters{{"cell_data", "A1:COMPLETE"}}, "x")},
        {"URL:3:https://example.com/STUCK || x",
         action(ActionType::NavigateURL, kSafariApp, "AXButton:Item 3",
                Parameters{{"url", "https://example.com/STUCK"}}, "x")},
        {"Reformatting\nWORD_INSERT_TEXT:COMPLETE || x",
         action(ActionType::WordCommand, "Microsoft Word", none,
                Parameters{{"command", "WORD_INSERT_TEXT"}, {"text", "COMPLETE"}}, "x")},
        {"POWERPOINT_SET_TITLE:Project COMPLETE || x",
         action(ActionType::PowerPointCommand, "Microsoft PowerPoint", none,
                Parameters{{"command", "POWERPOINT_SET_TITLE"}, {"text", "Project COMPLETE"}}, "x")},
        {"TERMINAL_CHECK:STUCK-1 || x",
         action(ActionType::TerminalCheck, "Terminal", none, Parameters{{"process_id", "STUCK-1"}}, "x")},
        {"GOOGLE_SEARCH:elevator STUCK fix || x", action(ActionType::GoogleSearch, "Google Chrome", none,
                                                         Parameters{{"query", "elevator STUCK fix"}}, "x")},
        {"FETCH_PAGES:https://a.org/COMPLETE || x",
         action(ActionType::FetchPages, none, none, Parameters{{"urls", "https://a.org/COMPLETE"}}, "x")},
        // A reply that starts as a file stays a file, whatever its body mentions.
        {"WRITE_FILE: notes.md\nRemember MEMORY_SAVE: later\nWRITE_FILE_END || save notes",
         action(ActionType::WriteFile, none, none,
                Parameters{{"path", "notes.md"}, {"content", "Remember MEMORY_SAVE: later"}}, "save notes")},
        {"Here it is\nWRITE_FILE: a.txt\nMEMORY_SAVE: x || y",
         action(ActionType::MemorySave, none, none, Parameters{{"memory", "x"}}, "y")},
    });
}

// COMPLETE and STUCK end or re-plan a run, so they count only as a line's command
// word: prose that merely holds them never ends a run or skips the command after it.
TEST(ReplyGrammar, CompleteAndStuckAreCommandsOnlyAsTheLinesFirstWord) {
    const auto click_5 = [](const char* reasoning) {
        return action(ActionType::ClickElement, kSafariApp, "AXButton:Item 5", none, reasoning);
    };
    // The word must start its line and end there or at a blank, comma, colon or full stop.
    // INCOMPLETE and **COMPLETE** fail at the start, and COMPLETED, COMPLETEly and COMPLETE1 fail
    // at the end. A line that merely holds the word, even beside another command word, is not a
    // command.
    expect_replies({
        {"The data is INCOMPLETE\nCLICK:5 || Submit", click_5("Submit")},
        {"The form is COMPLETE now\nCLICK:5 || Submit", click_5("Submit")},
        {"UNSTUCK the dialog first\nCLICK:5 || x", click_5("x")},
        {"Not STUCK yet\nCLICK:5 || x", click_5("x")},
        {"**COMPLETE**\nCLICK:5 || x", click_5("x")},
        {"COMPLETED the form\nCLICK:5 || x", click_5("x")},
        {"COMPLETEly done, now click\nCLICK:5 || x", click_5("x")},
        {"COMPLETE1 of 2\nCLICK:5 || x", click_5("x")},
        {"STUCK2 times, retrying\nCLICK:5 || x", click_5("x")},
        {"The task is COMPLETE", not_a_command("The task is COMPLETE")},
        {"Use EXCEL_SAVE when COMPLETE", not_a_command("Use EXCEL_SAVE when COMPLETE")},
        // As the command word, with or without arguments and separator.
        {"COMPLETE", action(ActionType::Complete, none, none, none, "Executing: COMPLETE")},
        {"COMPLETE: all rows copied || done", action(ActionType::Complete, none, none, none, "done")},
        {"COMPLETE. || done", action(ActionType::Complete, none, none, none, "done")},
        {"Checked every row.\nCOMPLETE || done", action(ActionType::Complete, none, none, none, "done")},
        {"STUCK", action(ActionType::Stuck, none, none, none, "Executing: STUCK")},
        {"STUCK: the dialog never closes || x", action(ActionType::Stuck, none, none, none, "x")},
    });
}

// Collects what the action language logs for as long as it lives.
class LogCapture {
public:
    // Appends the sink to the logger shared by the action-parsing code, so every log call made
    // while the capture lives reaches it.
    LogCapture() { engine::action_parsing::logger()->sinks().push_back(sink_); }
    // Removes the last sink, which is this one only while captures are neither nested nor
    // overlapped. Each loop pass below builds and destroys its own capture.
    ~LogCapture() { engine::action_parsing::logger()->sinks().pop_back(); }
    // Returns at most the 8 most recent lines, each holding the level name, a blank, the message
    // and a newline.
    std::vector<std::string> lines() const { return sink_->last_formatted(); }

private:
    // The capacity of 8 bounds what lines() can return. The pattern leaves out time and logger
    // name, so the expected lines can be written out in full.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ = [] {
        auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
        sink->set_pattern("%l %v");
        return sink;
    }();
};

TEST(ReplyGrammar, WarnsOfAMissingSeparatorWithoutLoggingTypedTextOrCellData) {
    struct Case {
        const char* reply;
        std::vector<std::string> logged;
    };
    // Typed text and cell values appear only as their length: "my secret" is 9 characters and
    // "Salary 5000" is 11. In the last case both the prose line and the command line are warned
    // about. The COMPLETE reply that mentions BROWSER_CONSOLE gives no warning at all.
    const Case cases[] = {
        {"CLICK:5", {"warning LLM response missing ' || ' reasoning separator: CLICK:5\n"}},
        {"CLICK:5 || go", {}},
        {"COMPLETE, no errors in BROWSER_CONSOLE", {}},
        // The warning waits for the element the keys reach to be known.
        {"TYPE:4:my secret\nsecond line",
         {"info 🔍 DEBUG: Element 4 resolved to ID/path: 'AXButton:Item 4'\n",
          "warning LLM response missing ' || ' reasoning separator: TYPE:4:[9 chars]\n"}},
        {"EXCEL_SET_CELL:B2:Salary 5000",
         {"warning LLM response missing ' || ' reasoning separator: EXCEL_SET_CELL:B2:[11 chars]\n"}},
        {"Now\nTYPE:4:my secret",
         {"info 🔍 DEBUG: Element 4 resolved to ID/path: 'AXButton:Item 4'\n",
          "warning LLM response missing ' || ' reasoning separator: Now\n",
          "warning LLM response missing ' || ' reasoning separator: TYPE:4:[9 chars]\n"}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh capture, so lines() holds only what this parse logged.
        LogCapture capture;
        ASSERT_TRUE(engine::action_parsing::parse_agent_action(c.reply, twelve_buttons()).has_value())
            << c.reply;
        EXPECT_EQ(capture.lines(), c.logged) << c.reply;
    }
}

}  // namespace
