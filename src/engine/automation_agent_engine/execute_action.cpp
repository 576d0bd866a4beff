/*
 * Routes one decided action to the handler for its kind, and makes sure every failure text is
 * echoed. Handlers that record notes get a fresh ActionNotes bundle from step_notes, wired to
 * working memory, run memory and the run log. Kinds the step loop consumes before reaching here
 * are logged as a warning and answered with a fixed success text. PowerPointCommand always fails
 * in this build.
 */
#include "engine/automation_agent_engine/execute_action.hpp"

#include <fmt/format.h>

#include "core/text_cut.hpp"

#include "engine/automation_agent_engine/completion_actions.hpp"
#include "engine/automation_agent_engine/desktop_actions.hpp"
#include "engine/automation_agent_engine/file_actions.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/office_actions.hpp"
#include "engine/automation_agent_engine/user_requests.hpp"
#include "engine/automation_agent_engine/web_actions.hpp"
#include "engine/automation_agent_engine/working_memory.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/memory_manager/memory_manager.hpp"

namespace engine::automation_agent_engine {
namespace {

using types::ActionType;

// The callbacks capture nothing and simply forward. A failed save to run memory is only logged, so
// the action that asked for the save still succeeds.
ActionNotes step_notes() {
    return {.append_to_working_memory = [](std::string_view note) { add_memory_note(std::string(note)); },
            .save_to_run_memory =
                [](std::string_view entry) {
                    if (auto saved = memory_manager::save_to_memory(std::string(entry)); !saved)
                        logger()->warn("Failed to save to run memory: {}", saved.error());
                },
            .write_run_log = [](std::string_view line) { automation_log::log_and_file("INFO", line); }};
}

// Returns a success carrying `ok`, not a failure, so a kind that slips past the loop does not
// surface as an error.
ActionOutcome handled_by_the_loop(ActionType type, std::string_view warning_tail, std::string ok) {
    logger()->warn("{} action reached execute_action - {}", types::to_string(type), warning_tail);
    return ok;
}

// No default case, so compilers that check switch coverage can flag a new ActionType that lacks a
// case here.
ActionOutcome dispatch(const RunContext& run, const types::AgentAction& action) {
    switch (action.action_type) {
        case ActionType::LaunchApp:
            return launch_app_action(action);
        case ActionType::ClickElement:
            return click_action(run, action);
        case ActionType::TypeText:
            return type_action(run, action);
        case ActionType::NavigateURL:
            return navigate_action(run, action);
        case ActionType::WaitTime:
            return automation_agent_engine::wait_action(run, action);
        case ActionType::Complete:
            return complete_action(run);
        case ActionType::PressKey:
            return press_key_action(action);
        case ActionType::Stuck:
            return stuck_action(run, action);
        case ActionType::PowerPointCommand:
            logger()->warn("PowerPointCommand is only supported on Windows");
            return core::fail("PowerPoint commands are only available on Windows");
        case ActionType::ExcelType:
            return excel_type_action(run, action);
        case ActionType::ExcelCommand:
            return excel_command_action(run, action, step_notes());
        case ActionType::WordCommand:
            return word_command_action(run, action, step_notes());
        case ActionType::TerminalRun:
            return terminal_run(run, action, step_notes());
        case ActionType::TerminalBackground:
            return terminal_background(run, action, step_notes());
        case ActionType::TerminalCheck:
            return terminal_check(action);
        case ActionType::TerminalKill:
            return terminal_kill(action, step_notes());
        case ActionType::TerminalRead:
            return terminal_read(run, action, step_notes());
        case ActionType::WriteFile:
            return write_file(run, action, step_notes());
        case ActionType::AllElements:
            return handled_by_the_loop(action.action_type, "this should have been handled in the loop",
                                       "AllElements handled");
        case ActionType::MemorySave:
            return handled_by_the_loop(action.action_type, "this should have been handled in the loop",
                                       "Memory saved");
        case ActionType::FullText:
            return handled_by_the_loop(action.action_type, "this should have been handled in the loop",
                                       "FullText handled");
        case ActionType::ParseError:
            return handled_by_the_loop(action.action_type, "this should be handled in the main loop",
                                       "ParseError handled");
        case ActionType::BrowserConsole:
            // The browser console action takes only the standard web tools, with neither the run
            // nor the action.
            return browser_console_action(WebTools::standard());
        case ActionType::GoogleSearch:
            return google_search_action(run, action);
        case ActionType::FetchPages:
            return fetch_pages_action(run, action, WebTools::standard());
        case ActionType::DelegateToCloud:
            return delegate_to_cloud_action(run, action, WebTools::standard());
        case ActionType::RequestTakeover:
            return request_takeover_action(run, action);
        case ActionType::AskClarification:
            return ask_clarification_action(run, action);
    }
    // Every kind is handled above; only a value outside the enumeration gets here.
    return core::fail(fmt::format("Unknown action type {}", static_cast<int>(action.action_type)));
}

}  // namespace

// A success passes through unchanged; only failures are rewritten.
ActionOutcome execute_action(const RunContext& run, const types::AgentAction& action) {
    auto outcome = dispatch(run, action);
    // An error names what the reply named (an application, a key, a command) and
    // goes to the log, the page and the next request: an echo of it.
    if (!outcome) return core::fail(core::text_cut::echo(outcome.error()));
    return outcome;
}

}  // namespace engine::automation_agent_engine
