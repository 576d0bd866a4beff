/*
 * Builds what a step leaves in the run's history. success_label and failure_label turn an action
 * into a short command label, resolving element paths to their 1-based number in ELEMENT_CACHE,
 * while result_text and history_reasoning shape the text beside it. append_history_entry pushes
 * the finished entry straight into APP_STATE under its lock and does nothing when no state is
 * held. suppress_duplicate_click reads the step's own history snapshot, and
 * add_parse_error_feedback writes a correction into the shared LLM session. Text taken from the
 * model's reply passes through echo or byte cuts, so labels and log lines stay bounded.
 */
#include "engine/automation_agent_engine/step_history.hpp"

#include <fmt/format.h>

#include <mutex>
#include <algorithm>
#include <vector>

#include "core/cut_markers.hpp"
#include "core/text_cut.hpp"
#include "core/time.hpp"
#include "core/utf8.hpp"
#include "engine/action_parsing/typed_text_masks.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/screen_summary/screen_summary.hpp"
#include "engine/usage_tracker.hpp"

namespace engine::automation_agent_engine {
namespace {

using types::ActionType;
using types::AgentAction;

// condense_result_for_history cuts any history result longer than this many bytes.
constexpr std::size_t kHistoryResultBytes = 400;
// Joins several targets or texts inside one parameter, as in a multi-field TYPE target or Excel
// cell data.
constexpr std::string_view kListSeparator = "|||";

// Returns the key's value when the action has parameters and the key is present; otherwise returns
// the fallback. A present empty value stays empty and does not fall back.
std::string parameter_text(const AgentAction& action, const std::string& key,
                           std::string_view fallback = "") {
    if (action.parameters) {
        const auto found = action.parameters->find(key);
        if (found != action.parameters->end()) return found->second;
    }
    return std::string(fallback);
}

// Unlike parameter_text, this tells a missing key (none) apart from a present empty value.
// excel_command_label relies on that difference.
std::optional<std::string> present_parameter(const AgentAction& action, const std::string& key) {
    if (!action.parameters) return std::nullopt;
    const auto found = action.parameters->find(key);
    if (found == action.parameters->end()) return std::nullopt;
    return found->second;
}

// Always yields at least one part. "" gives one empty part, "a|||b" gives "a" and "b", and a
// trailing separator adds an empty last part.
std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> parts;
    while (true) {
        const auto at = text.find(kListSeparator);
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + kListSeparator.size());
    }
}

// What the reply named (an application, a key, an address, a chain), as a label
// repeats it into every later request: an echo.
std::string named(std::string_view text) { return core::text_cut::echo(text); }

// A plain head cut, used where a label keeps only the start of a long text such as a terminal
// command or search query.
std::string cut(std::string_view text, std::size_t bytes) { return core::text_cut::head_bytes(text, bytes); }

// Removes every "AX", so "AXButton" becomes "Button". The search resumes at the erase point, so
// adjacent occurrences such as "AXAX" are both removed.
std::string without_ax(std::string role) {
    for (auto at = role.find("AX"); at != std::string::npos; at = role.find("AX", at)) role.erase(at, 2);
    return role;
}

// number is the element's 1-based position in ELEMENT_CACHE, the same number the labels show.
struct CachedElement {
    std::size_t number;
    ActionableElement element;
};

// Scans linearly under the cache lock, and the first element with an equal path wins. The element
// is copied out, so labels are built after the lock is released.
std::optional<CachedElement> cached(const std::string& path) {
    auto& cache = ELEMENT_CACHE();
    std::lock_guard lock(cache.mutex);
    for (std::size_t i = 0; i < cache.value.size(); ++i)
        if (cache.value[i].path == path) return CachedElement{i + 1, cache.value[i]};
    return std::nullopt;
}

// Every pointer must be non-null. Returns "unlabeled" when all the given texts are empty.
std::string first_non_empty(std::initializer_list<const std::string*> texts) {
    for (const auto* text : texts)
        if (!text->empty()) return *text;
    return "unlabeled";
}

// Worked example: a cached third element with role "AXButton" and title "OK" gives "CLICK:3
// Button:OK". A path not in the cache is echoed after "CLICK:".
std::string click_label(const AgentAction& action) {
    if (!action.target_element) return "CLICK:?";
    const auto found = cached(*action.target_element);
    if (!found) return fmt::format("CLICK:{}", named(*action.target_element));
    const auto& e = found->element;
    return fmt::format("CLICK:{} {}:{}", found->number, without_ax(e.role),
                       truncate_element_label(first_non_empty({&e.title, &e.description, &e.value}), 30));
}

// When the target and text counts differ, the label shows only the target count and the echoed
// text. Otherwise each target becomes "number(role:label)", or "path(?)" when it is not cached.
std::string multi_type_label(const std::string& target, const std::string& text) {
    const auto targets = split(target);
    const auto texts = split(text);
    if (targets.size() != texts.size()) return fmt::format("TYPE_MULTI:{}:{}", targets.size(), named(text));
    std::vector<std::string> items;
    for (const auto& path : targets) {
        const auto found = cached(path);
        if (!found) {
            items.push_back(fmt::format("{}(?)", named(path)));
            continue;
        }
        const auto& e = found->element;
        items.push_back(fmt::format("{}({}:{})", found->number, without_ax(e.role),
                                    truncate_element_label(first_non_empty({&e.title, &e.description}), 20)));
    }
    return fmt::format("TYPE_MULTI:{} elements [{}]", targets.size(), fmt::join(items, ", "));
}

// The typed text as a history label shows it, cut to `limit` bytes. A secure
// field's too: the model reads back what it typed, and every text that shows
// or stores the label masks it.
std::string shown_typed_text(const AgentAction& action, std::size_t limit = std::string::npos) {
    // With the default limit npos, the text is never cut and is echoed instead. A limit below the
    // size cuts by bytes: failure_label passes 20, so a 30-byte text keeps its first 20 bytes.
    const std::string text = parameter_text(action, "text");
    return limit < text.size() ? cut(text, limit) : named(text);
}

std::string type_label(const AgentAction& action) {
    const std::string text = shown_typed_text(action);
    if (!action.target_element) return fmt::format("TYPE:?:{}", text);
    const std::string& target = *action.target_element;
    // A target containing the separator names several fields, so it takes the multi-type label.
    if (target.find(kListSeparator) != std::string::npos) return multi_type_label(target, text);
    const auto found = cached(target);
    if (!found) return fmt::format("TYPE:{}:{}", named(target), text);
    const auto& e = found->element;
    // Element labels are cut to 30 bytes here and to 20 in the multi-type and URL labels.
    return fmt::format("TYPE:{} {}:{}:{}", found->number, without_ax(e.role),
                       truncate_element_label(first_non_empty({&e.title, &e.description}), 30), text);
}

std::string url_label(const AgentAction& action) {
    const std::string url = named(parameter_text(action, "url"));
    if (!action.target_element) return fmt::format("URL:?:{}", url);
    const auto found = cached(*action.target_element);
    if (!found) return fmt::format("URL:{}:{}", named(*action.target_element), url);
    return fmt::format("URL:{} {}:{}:{}", found->number, without_ax(found->element.role),
                       truncate_element_label(found->element.title, 20), url);
}

// Counts one cell when cell_data is missing or empty; otherwise one per separated part, so
// "a|||b|||c" counts 3.
std::size_t cell_count(const AgentAction& action) {
    const std::string cells = parameter_text(action, "cell_data");
    return cells.empty() ? 1 : split(cells).size();
}

// A non-empty raw_input wins outright. Otherwise the command is paired, as "command:value", with
// the first of range, name, cell or path that is present.
std::string excel_command_label(const AgentAction& action) {
    const std::string raw = parameter_text(action, "raw_input");
    if (!raw.empty()) return named(raw);
    const std::string command = named(parameter_text(action, "command", "UNKNOWN"));
    for (const char* key : {"range", "name", "cell", "path"}) {
        if (auto value = present_parameter(action, key)) {
            // A present empty value stops the search rather than trying later keys, leaving the
            // bare command.
            if (value->empty()) break;
            return fmt::format("{}:{}", command, named(*value));
        }
    }
    return command;
}

// Gives an empty summary when no state is held.
std::string screen_summary_of(const std::optional<types::AppState>& state) {
    return state ? screen_summary::summarize_current_screen(*state) : std::string();
}

}  // namespace

std::string newest_actions_text(const std::vector<types::EnhancedAction>& history, std::size_t limit) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::min(history.size(), limit); ++i) {
        const auto& entry = history[history.size() - 1 - i];
        lines.push_back(fmt::format("{}. {} - {}", i + 1, entry.action, entry.result));
    }
    return fmt::format("{}", fmt::join(lines, "\n"));
}

// Takes the action by value, so its fields are rewritten for the log without touching the caller's
// copy.
std::string loggable_action(AgentAction action) {
    // A default reasoning repeats the command. The model's text is shown as an
    // echo: one log line, not megabytes.
    action.reasoning = action_parsing::loggable_echo(action.reasoning);
    // The loop variable shadows the named helper. Each optional that holds a value is replaced by
    // its echo.
    for (auto* named : {&action.app_name, &action.target_element})
        if (*named) **named = core::text_cut::echo(**named);
    // What the user's documents and forms receive: typed text and cell data.
    static const std::pair<ActionType, std::string_view> kContent[] = {
        {ActionType::TypeText, "text"},
        {ActionType::ExcelType, "cell_data"},
        {ActionType::ExcelCommand, "value"},
        {ActionType::ExcelCommand, "raw_input"},
    };
    // Without parameters, only the reasoning and the names were shortened.
    if (!action.parameters) return types::debug_text(action);
    for (const auto& [type, key] : kContent) {
        if (type != action.action_type) continue;
        auto value = action.parameters->find(std::string(key));
        // Matching is per action type, so ExcelCommand masks both value and raw_input. Only the
        // size survives: a 12-byte typed text logs as "[12 chars]".
        if (value != action.parameters->end()) value->second = fmt::format("[{} chars]", value->second.size());
    }
    // Then every parameter, the masked ones included, is echoed.
    for (auto& [key, value] : *action.parameters) value = core::text_cut::echo(value);
    return types::debug_text(action);
}

std::string condense_result_for_history(std::string_view text) {
    // Worked example: a 1000-byte result keeps its first 400 bytes, followed by the marker
    // carrying 600, the number of bytes trimmed.
    if (text.size() <= kHistoryResultBytes) return std::string(text);
    // The mask knows this marker: a piece of a secret beside it is what the cut left.
    const auto& marker = core::cut_markers::kCharsTrimmed;
    return fmt::format("{}… {}{}{}; use MEMORY_SAVE on the live result to retain]",
                       core::text_cut::head_bytes(text, kHistoryResultBytes), marker.opening,
                       text.size() - kHistoryResultBytes, marker.closing);
}

std::string truncate_element_label(std::string_view text, std::size_t limit) {
    return core::text_cut::bytes_with_ellipsis(text, limit);
}

StepExplanation split_explanation(const std::string& reasoning) {
    // Worked example: "Next: click Save. Then done" splits into "Next: click Save" and "Then
    // done". Without "Next:" or "next:", or without "next" in any case before the first full stop,
    // the whole reasoning stays the explanation with no next step.
    if (reasoning.find("Next:") != std::string::npos || reasoning.find("next:") != std::string::npos) {
        const auto stop = reasoning.find('.');
        if (stop != std::string::npos &&
            core::utf8::to_lower(reasoning.substr(0, stop)).find("next") != std::string::npos)
            return {std::string(core::utf8::trim(reasoning.substr(0, stop))),
                    std::string(core::utf8::trim(reasoning.substr(stop + 1)))};
    }
    return {reasoning, std::nullopt};
}

// Each case gives a fixed prefix plus an echo or byte cut of what the reply named. Terminal
// commands, search queries, page lists and tasks are cut to 50, 60 or 80 bytes instead of echoed.
std::string success_label(const AgentAction& action) {
    switch (action.action_type) {
        case ActionType::LaunchApp:
            return fmt::format("LAUNCH:{}", named(action.app_name.value_or("")));
        case ActionType::ClickElement:
            return click_label(action);
        case ActionType::TypeText:
            return type_label(action);
        case ActionType::NavigateURL:
            return url_label(action);
        case ActionType::WaitTime:
            return fmt::format("WAIT:{}", named(parameter_text(action, "wait_time", "1")));
        case ActionType::Complete:
            return "COMPLETE";
        case ActionType::PressKey:
            return fmt::format("PRESS:{}", named(parameter_text(action, "key")));
        case ActionType::RequestTakeover:
            return "REQUEST_TAKEOVER";
        case ActionType::AskClarification:
            return "ASK_CLARIFICATION";
        case ActionType::AllElements:
            return "ALL_ELEMENTS";
        case ActionType::MemorySave:
            return "MEMORY_SAVE";
        case ActionType::FullText:
            return "FULL_TEXT";
        case ActionType::ExcelType:
            return fmt::format("EXCEL_TYPE:{} cells", cell_count(action));
        case ActionType::ExcelCommand:
            return excel_command_label(action);
        case ActionType::WordCommand:
        case ActionType::PowerPointCommand:
            return named(parameter_text(action, "command", "UNKNOWN"));
        case ActionType::Stuck:
            return "STUCK";
        case ActionType::ParseError:
            return "PARSE_ERROR";
        case ActionType::TerminalRun:
            return fmt::format("TERMINAL_RUN:{}", cut(parameter_text(action, "command"), 50));
        case ActionType::TerminalBackground:
            return fmt::format("TERMINAL_BACKGROUND:{}", cut(parameter_text(action, "command"), 50));
        case ActionType::TerminalCheck:
            return fmt::format("TERMINAL_CHECK:{}", named(parameter_text(action, "process_id")));
        case ActionType::TerminalKill:
            return fmt::format("TERMINAL_KILL:{}", named(parameter_text(action, "process_id")));
        case ActionType::TerminalRead:
            return fmt::format("TERMINAL_READ:{}", named(parameter_text(action, "process_id")));
        case ActionType::WriteFile:
            return fmt::format("WRITE_FILE:{}", named(parameter_text(action, "path")));
        case ActionType::BrowserConsole:
            return "BROWSER_CONSOLE";
        case ActionType::GoogleSearch:
            return fmt::format("GOOGLE_SEARCH:{}", cut(parameter_text(action, "query"), 60));
        case ActionType::FetchPages:
            return fmt::format("FETCH_PAGES:{}", cut(parameter_text(action, "urls"), 80));
        case ActionType::DelegateToCloud:
            return fmt::format("DELEGATE_TO_CLOUD:{}", cut(parameter_text(action, "task"), 80));
    }
    // Reached only for an action type the switch does not list; it gives the type's plain name.
    return std::string(types::to_string(action.action_type));
}

// Failure labels skip the element cache and echo the raw target. A typed text keeps at most 20
// bytes, followed by "...".
std::string failure_label(const AgentAction& action) {
    switch (action.action_type) {
        case ActionType::LaunchApp:
            return fmt::format("LAUNCH:{} (FAILED)", named(action.app_name.value_or("?")));
        case ActionType::ClickElement:
            return fmt::format("CLICK:{} (FAILED)", named(action.target_element.value_or("?")));
        case ActionType::TypeText:
            return fmt::format("TYPE:'{}...' (FAILED)", shown_typed_text(action, 20));
        case ActionType::PressKey:
            return fmt::format("PRESS:{} (FAILED)", named(parameter_text(action, "key")));
        case ActionType::ExcelType:
            return fmt::format("EXCEL_TYPE:{} cells (FAILED)", cell_count(action));
        case ActionType::ExcelCommand:
        case ActionType::WordCommand:
            return fmt::format("{} (FAILED)", named(parameter_text(action, "command", "UNKNOWN")));
        default:
            return fmt::format("{} (FAILED)", types::to_string(action.action_type));
    }
}

std::string history_reasoning(const AgentAction& action) { return core::text_cut::echo(action.reasoning); }

std::string result_text(const AgentAction& action, std::string_view result) {
    // An empty or "OK" result adds nothing beyond the reasoning, so routine steps stay short in
    // every later request.
    if (result.empty() || result == "OK") return history_reasoning(action);
    return fmt::format("{} | ✓ {}", history_reasoning(action), condense_result_for_history(result));
}

// screen supplies the summary stored in the entry; append_history_entry passes the held APP_STATE
// itself.
types::EnhancedAction history_entry(std::string label, const AgentAction& action, std::string reasoning,
                                    const types::AppState& screen) {
    // The model reads its own words back; whatever shows or stores an entry masks it.
    return {.action = std::move(label),
            .action_type = std::string(types::to_string(action.action_type)),
            .result = std::move(reasoning),
            .screen_summary = screen_summary::summarize_current_screen(screen),
            .timestamp = core::time::now_rfc3339_utc()};
}

void append_history_entry(std::string label, const AgentAction& action, std::string reasoning) {
    auto& held = APP_STATE();
    std::lock_guard lock(held.mutex);
    // With no state held, the entry is dropped without any log.
    if (!held.value) return;
    // The summary is built while APP_STATE's lock is held, from the same value the entry is
    // appended to.
    held.value->action_history.push_back(history_entry(std::move(label), action, std::move(reasoning), *held.value));
}

void record_executed_action(const AgentAction& action, std::string_view result) {
    append_history_entry(success_label(action), action, result_text(action, result));
}

void record_failed_action(const AgentAction& action, std::string_view error) {
    // The label is built once and used both for the warning and for the history entry.
    std::string label = failure_label(action);
    automation_log::log_and_file(
        "WARN", fmt::format("Recorded failed action in history: {}", action_parsing::loggable_echo(label)));
    append_history_entry(std::move(label), action,
                         fmt::format("{} | ERROR: {}", history_reasoning(action), core::text_cut::echo(error)));
}

bool suppress_duplicate_click(const types::AppState& step_state, const AgentAction& action) {
    const auto& history = step_state.action_history;
    // Fewer than two earlier entries cannot hold a repeat, so the first two clicks of a run always
    // pass.
    if (history.size() < 2) return false;
    // Built from the raw target path, in the form that failure labels and uncached click labels
    // show.
    const std::string key = action.target_element ? fmt::format("CLICK:{}", *action.target_element) : "CLICK";
    // The target in a label is compared whole: a click on P1 is no repeat of one on P10.
    const auto repeats = [&](const std::string& label) {
        if (!label.starts_with("CLICK")) return false;
        if (!action.target_element) return true;
        // Strips the 9-byte " (FAILED)" suffix, so a failed click counts the same as one that ran.
        const std::string_view shown = label.ends_with(" (FAILED)")
                                           ? std::string_view(label).substr(0, label.size() - 9)
                                           : std::string_view(label);
        return shown == key;
    };
    // Both of the last two entries must repeat. A single different entry between them resets the
    // check.
    if (!repeats(history[history.size() - 1].action) || !repeats(history[history.size() - 2].action))
        return false;
    logger()->warn("Suppressing duplicate click {:?}", key);
    auto& held = APP_STATE();
    std::lock_guard lock(held.mutex);
    if (held.value) {
        // The summary comes from the held state, not from the step's snapshot.
        const std::string summary = screen_summary_of(held.value);
        // Recorded through add_action rather than a plain push, while still holding APP_STATE's
        // lock.
        held.value->add_action(
            {.action = key,
             .action_type = "ClickElement",
             .result = fmt::format(
                 "{} | ⚠️ SUPPRESSED: Duplicate click - you already tried this multiple times. Try "
                 "a different approach!",
                 history_reasoning(action)),
             .screen_summary = summary,
             .timestamp = core::time::now_rfc3339_utc()});
    }
    return true;
}

std::string add_parse_error_feedback(const AgentAction& action) {
    // Defaults apply when the parser left a key out: "Unknown parse error" and a count of "1".
    const std::string error = parameter_text(action, "error", "Unknown parse error");
    const std::string response = parameter_text(action, "response");
    const std::string count = parameter_text(action, "error_count", "1");
    logger()->info("Handling parse error #{}: {}", count, error);
    automation_log::log_and_file("ERROR", fmt::format("Parse error #{}: {}", count, error));
    // Set inside the session lock but logged only after the lock is released.
    bool added = false;
    {
        auto& slot = usage_tracker::LLM_SESSION();
        std::lock_guard lock(slot.mutex);
        if (slot.session) {
            slot.session->add_user_message(fmt::format(
                "ERROR: Your last response could not be parsed. {}\n\nIMPORTANT: You MUST follow the exact "
                "command "
                "format:\n- TYPE:<element_number>:<text> (e.g., TYPE:5:hello world)\n- "
                "CLICK:<element_number> "
                "(e.g., CLICK:3)\n- Use ONLY the element numbers from the list\n- Do NOT include element "
                "descriptions in commands\n\nYour response that failed: {}\n\nPlease provide a valid command "
                "now.",
                error, response));
            added = true;
        }
    }
    if (added) automation_log::log_and_file("INFO", "Added parse error feedback to LLM session");
    // The parser's error becomes the step row's failure reason in the loop.
    return error;
}

}  // namespace engine::automation_agent_engine
