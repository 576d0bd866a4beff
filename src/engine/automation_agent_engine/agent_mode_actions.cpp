/*
 * Carries out one executor command in agent mode and records it. handle_agent_action sends an
 * over-long TYPE to memory and MEMORY_SAVE and FULL_TEXT to their own handlers. Everything else
 * goes to execute_with_verification, which runs the action, waits, observes the screen again and
 * builds a verification note. The paths write history entries into the shared APP_STATE under its
 * mutex, close the step's row, and leave in AgentLoopCarry the result text and any observation the
 * next iteration reuses. CONSECUTIVE_FAILURES counts failed actions in a row and is reset when
 * execute_action succeeds.
 */
#include "engine/automation_agent_engine/agent_mode_actions.hpp"

#include <fmt/format.h>

#include <mutex>

#include "core/text_cut.hpp"
#include "core/time.hpp"
#include "engine/action_parsing/secure_input.hpp"
#include "engine/agent_mode_engine/agent_mode_state.hpp"
#include "engine/app_commands/excel_macos/excel_command.hpp"
#include "engine/automation_agent_engine/desktop_actions.hpp"
#include "engine/automation_agent_engine/execute_action.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/phase_transition.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/step_history.hpp"
#include "engine/automation_agent_engine/update_app_state.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "engine/screen_summary/screen_summary.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/full_text.hpp"

namespace engine::automation_agent_engine {
namespace {

using namespace std::chrono_literals;
using automation_log::log_and_file;
using types::ActionType;
using types::AgentAction;
using types::AppState;

// Bytes of a MEMORY_SAVE text kept in its log line and in its history label, cut with head_bytes.
constexpr std::size_t kMemoryLogBytes = 50;
constexpr std::size_t kMemoryLabelBytes = 100;

// Returns the parameter's value, or empty when the action has no parameters or lacks the key;
// unlike present, an empty value and a missing one look the same here.
std::string parameter(const AgentAction& action, const std::string& key) {
    if (!action.parameters) return {};
    const auto found = action.parameters->find(key);
    return found == action.parameters->end() ? std::string() : found->second;
}

// Returns a pointer into the action's own parameter map, valid only while the action lives, or
// null when the key is absent.
const std::string* present(const AgentAction& action, const std::string& key) {
    if (!action.parameters) return nullptr;
    const auto found = action.parameters->find(key);
    return found == action.parameters->end() ? nullptr : &found->second;
}

// Kinds whose history description in executed_description gets a ✓, ❌ or | mark ahead of their
// output.
bool is_marked_kind(ActionType type) {
    switch (type) {
        case ActionType::ExcelType:
        case ActionType::ExcelCommand:
        case ActionType::WordCommand:
        case ActionType::TerminalRun:
        case ActionType::TerminalBackground:
        case ActionType::TerminalCheck:
        case ActionType::TerminalKill:
        case ActionType::TerminalRead:
            return true;
        default:
            return false;
    }
}

// Kinds whose output the executor must read.
bool is_output_kind(const AgentAction& action) {
    // ExcelCommand counts only for commands that retrieve data; for these kinds the raw output is
    // added to the verification note.
    switch (action.action_type) {
        case ActionType::TerminalRun:
        case ActionType::TerminalBackground:
        case ActionType::TerminalCheck:
        case ActionType::TerminalKill:
        case ActionType::TerminalRead:
        case ActionType::WriteFile:
        case ActionType::FetchPages:
        case ActionType::DelegateToCloud:
        case ActionType::WordCommand:
        case ActionType::ExcelType:
            return true;
        case ActionType::ExcelCommand:
            return app_commands::excel_macos::is_data_retrieval_command(parameter(action, "command"));
        default:
            return false;
    }
}

// The label stored as the history action: terminal, file and fetch kinds carry their main
// parameter, and other kinds only their kind name. A background terminal command is labelled
// TERMINAL_RUN as well.
std::string history_label(const AgentAction& action) {
    switch (action.action_type) {
        case ActionType::TerminalRun:
        case ActionType::TerminalBackground:
            return fmt::format("TERMINAL_RUN:{}", parameter(action, "command"));
        case ActionType::WriteFile:
            return fmt::format("WRITE_FILE:{}", parameter(action, "path"));
        case ActionType::FetchPages:
            return fmt::format("FETCH_PAGES:{}", parameter(action, "urls"));
        default:
            return std::string(types::to_string(action.action_type));
    }
}

// Appends without folding (the caller wants the entry whatever the history's
// length); `then` sees the state after the append. Nothing happens without a state.
template <class Then>
void append_to_state(std::string label, std::string kind, std::string description, Then&& then) {
    // The lock is held across the screen summary and the call to `then`, so `then` runs while the
    // state is still locked.
    auto& held = APP_STATE();
    std::lock_guard lock(held.mutex);
    if (!held.value) return;
    auto& state = *held.value;
    state.action_history.push_back({.action = std::move(label),
                                    .action_type = std::move(kind),
                                    .result = std::move(description),
                                    .screen_summary = screen_summary::summarize_current_screen(state),
                                    .timestamp = core::time::now_rfc3339_utc()});
    then(state);
}

// Adds through AppState::add_action on a copy, stored back.
void add_to_state(const AgentAction& action, std::string description) {
    // Works on a copy under the lock and moves it back, so whatever add_action does to the history
    // replaces the stored state in one assignment.
    auto& held = APP_STATE();
    std::lock_guard lock(held.mutex);
    if (!held.value) return;
    AppState copy = *held.value;
    // The summary is taken before the entry is added, from the state as it stood.
    const std::string summary = screen_summary::summarize_current_screen(copy);
    copy.add_action({.action = history_label(action),
                     .action_type = std::string(types::to_string(action.action_type)),
                     .result = std::move(description),
                     .screen_summary = summary,
                     .timestamp = core::time::now_rfc3339_utc()});
    held.value = std::move(copy);
}

void redirect_long_text(const AgentAction& action, std::size_t bytes) {
    logger()->warn("⚠️ TYPE action blocked: {} chars exceeds {} char limit. Redirecting to MEMORY_SAVE.", bytes,
                   kLongestTypedText);
    log_and_file("WARN", fmt::format("Blocked TYPE of {} chars into app — saved to memory instead. Memory is "
                                     "shown to user at completion.",
                                     bytes));
    // The memory is shown to the user and read by every later request: a pair
    // for a secure field is kept as its mask.
    (void)memory_manager::save_to_memory(action_parsing::text_without_secure_pairs(action));
    // The history entry records only the text's length, not the text; the no-op callback needs
    // nothing from the state.
    append_to_state(fmt::format("TYPE:{} chars → redirected to MEMORY_SAVE (too long for character typing)", bytes),
                    "MemorySave", "Text too long for typing — saved to memory which is auto-displayed to user",
                    [](const AppState&) {});
}

void save_memory(const AgentAction& action, const AppState& observation, AgentLoopCarry& carry) {
    const std::string* memory = present(action, "memory");
    // With no memory parameter nothing is saved or recorded, and the next iteration reuses the
    // observation the action was decided on.
    if (!memory) {
        log_and_file("WARN", "MEMORY_SAVE action missing 'memory' parameter");
        carry.observation = observation;
        return;
    }
    log_and_file("INFO", fmt::format("Processing MEMORY_SAVE: {}...",
                                     core::text_cut::head_bytes(*memory, kMemoryLogBytes)));
    // handle_memory_command does the saving; its return text only goes to the log.
    log_and_file("INFO", agent_mode_engine::handle_memory_command(*memory));
    append_to_state(fmt::format("MEMORY_SAVE:{}", core::text_cut::head_bytes(*memory, kMemoryLabelBytes)),
                    "MemorySave", history_reasoning(action),
                    [&](const AppState& state) { carry.observation = state; });
    log_and_file("INFO", "MEMORY_SAVE complete, continuing execution loop...");
    log_and_file("INFO", fmt::format("🔬 MEM_DIAG (post-save, agent loop): memory_manager entries={} chars={}",
                                     memory_manager::get_entry_count(), memory_manager::get_memory_size()));
}

void read_full_text(const AgentAction& action, const AppState& observation, AgentLoopCarry& carry) {
    log_and_file("INFO", "Agent mode: Processing FULL_TEXT request");
    // With a pid the text is read live from that process; otherwise the observation's cached full
    // text is used, or empty.
    const std::string text =
        observation.pid ? window_details_collector::macos::macos_action_detector_engine::get_full_text_content_by_pid(
                              *observation.pid)
                        : observation.full_text.value_or("");
    log_and_file("INFO", fmt::format("FULL_TEXT collected {} chars", text.size()));
    // Cleared first so that, when APP_STATE holds no state, the next iteration observes the screen
    // again.
    carry.observation.reset();
    append_to_state("FULL_TEXT", "FullText", history_reasoning(action), [&](AppState& state) {
        // The collected text is stored in the shared state, and the carried observation is a copy
        // of that updated state.
        state.full_text = text;
        carry.observation = state;
    });
    // The executor gets the text even without a state, cut by full_text_for_executor.
    carry.last_action_result = full_text_for_executor(text);
}

void failed(const AgentAction& action, const std::string& error, AgentLoopCarry& carry) {
    // fetch_add returns the earlier count, so the +1 gives the count including this failure; e.g.
    // two earlier failures give 3, which reaches kStuckThreshold.
    const std::uint32_t failures = CONSECUTIVE_FAILURES.fetch_add(1) + 1;
    log_and_file("INFO", fmt::format("Consecutive failures: {} (threshold {})", failures, kStuckThreshold));
    logger()->warn("Action execution failed: {}", error);
    std::string note = fmt::format("❌ Action FAILED: {}", error);
    (void)memory_manager::add_verification_result(note);
    carry.last_action_result = std::move(note);
    add_to_state(action, fmt::format("{} | ❌ {}", history_reasoning(action), error));
    // No observation is carried, so the next iteration looks at the screen afresh.
    carry.observation.reset();
}

void execute_with_verification(const RunContext& run, const AgentAction& action, const AppState& observation,
                               const AgentStep& step, AgentLoopCarry& carry) {
    // The front app and element count before the action, compared against the fresh observation by
    // generate_verification_message.
    const std::string app_before = observation.active_app.value_or("");
    const auto elements_before = static_cast<std::int32_t>(observation.elements.size());
    auto output = execute_action(run, action);
    if (!output) {
        // The row is closed with the error before the failure bookkeeping runs.
        finish_step_row(run, step.row_id, output.error());
        failed(action, output.error(), carry);
        return;
    }
    report_cut_short_step(run, step.row_id, action, *output);
    // Waits 300 ms for the screen to settle before observing again; a stop ends the wait early.
    run.clock.sleep_for(300ms, run.stop);
    AppState after = update_app_state(run);
    finish_step_row(run, step.row_id, std::nullopt);
    add_to_state(action, executed_description(action, *output));
    auto verification = generate_verification_message(action, after, app_before, elements_before);
    std::optional<std::string> message = verification;
    // For output kinds the raw output follows the verification text, or stands alone when there is
    // none.
    if (is_output_kind(action))
        message = verification ? fmt::format("{}\n{}", *verification, *output) : *output;

    // Reset only here, after a successful execute_action.
    CONSECUTIVE_FAILURES.store(0);
    carry.observation = std::move(after);
    if (message) {
        (void)memory_manager::add_verification_result(*message);
        log_and_file("INFO", fmt::format("Action verification: {}", *message));
    }
    // May be empty: a kind with no output to show and no verification leaves no result.
    carry.last_action_result = std::move(message);
}

}  // namespace

std::string full_text_for_executor(std::string_view text) {
    // The count is text.size(), a byte count. E.g. a 500000-byte text keeps its first 400000
    // bytes, cut back to a character boundary, followed by "[Text truncated - 500000 total
    // chars]".
    if (text.size() <= kFullTextForExecutor) return fmt::format("📄 FULL TEXT CONTENT ({} chars):\n{}", text.size(), text);
    return fmt::format("📄 FULL TEXT CONTENT ({} chars):\n{}...\n[Text truncated - {} total chars]",
                       text.size(), core::text_cut::head_bytes(text, kFullTextForExecutor), text.size());
}

std::string executed_description(const AgentAction& action, std::string_view output) {
    if (!is_marked_kind(action.action_type)) return history_reasoning(action);
    std::string_view mark = "|";
    // The checks run in this order and are case-sensitive. A "Command completed (exit 0)" prefix
    // wins even when the output later says error, and "exit 1" also matches "exit 127".
    if (output.starts_with("Command completed (exit 0)"))
        mark = "✓";
    else if (output.find("exit 1") != std::string_view::npos || output.find("failed") != std::string_view::npos ||
             output.find("error") != std::string_view::npos)
        mark = "❌";
    return fmt::format("{} | {} {}", history_reasoning(action), mark, output);
}

void handle_agent_action(const RunContext& run, const AgentAction& action, const AppState& observation,
                         const AgentStep& step, AgentLoopCarry& carry) {
    // The length is checked in bytes before the switch: a 2001-byte text is redirected, while a
    // 2000-byte one is typed.
    if (action.action_type == ActionType::TypeText)
        if (const std::string* text = present(action, "text"); text && text->size() > kLongestTypedText) {
            redirect_long_text(action, text->size());
            finish_step_row(run, step.row_id, std::nullopt);
            // The observation is cleared so the next iteration looks again.
            carry.observation.reset();
            return;
        }
    logger()->info("Executing action: {}", loggable_action(action));
    switch (action.action_type) {
        case ActionType::MemorySave:
            save_memory(action, observation, carry);
            // These two handlers do not close the row themselves, so it is closed here.
            finish_step_row(run, step.row_id, std::nullopt);
            return;
        case ActionType::FullText:
            read_full_text(action, observation, carry);
            finish_step_row(run, step.row_id, std::nullopt);
            return;
        default:
            execute_with_verification(run, action, observation, step, carry);
            // An extra 100 ms after the bookkeeping; MEMORY_SAVE and FULL_TEXT return without it.
            run.clock.sleep_for(100ms, run.stop);
    }
}

}  // namespace engine::automation_agent_engine
