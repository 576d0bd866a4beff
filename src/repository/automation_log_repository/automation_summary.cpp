/*
 * Builds the two readings of an automation's stored entries: a summary of numbered readable steps
 * with duration and app count, and a text script of call-like lines. Both walk the entries in
 * sequence order, adding a switch line when the application changes and a navigate line when only
 * the window title changes, then render each entry by its action type. The summary processes the
 * automation on demand when it has no entries yet, while the script only reads what is stored.
 * read_header supplies name, objective and creation time and turns a missing automation into the
 * no-rows error.
 */
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <set>

#include "core/time.hpp"
#include "repository/automation_log_repository/action_line.hpp"
#include "repository/automation_log_repository/automation_log_repository.hpp"
#include "repository/sql_result.hpp"

namespace repository::automation_log_repository {
namespace {

using entity::automation_log::AutomationLog;
using entity::automation_log::AutomationStep;
using entity::automation_log::AutomationSummary;

constexpr std::string_view kNoRows = "Query returned no rows";

struct AutomationHeader {
    std::string name;
    std::string objective;
    std::string created_at;
};

core::Result<AutomationHeader> read_header(SQLite::Database& db, std::int64_t automation_id) {
    auto header = TRY(guarded([&]() -> std::optional<AutomationHeader> {
        SQLite::Statement query(db, "SELECT name, objective, created_at FROM automations WHERE id = ?");
        query.bind(1, automation_id);
        // A missing automation gives none here, which becomes kNoRows below rather than a database
        // error.
        if (!query.executeStep()) return std::nullopt;
        return AutomationHeader{query.getColumn(0).getString(), query.getColumn(1).getString(),
                                query.getColumn(2).getString()};
    }));
    if (!header) return core::fail(std::string(kNoRows));
    return *header;
}

// Returns the first candidate holding a value, else `fallback`; an empty string still counts as a
// value, and the returned reference points into a candidate or the fallback, so both must outlive
// its use.
const std::string& first_of(std::initializer_list<const std::optional<std::string>*> candidates,
                            const std::string& fallback) {
    for (const auto* candidate : candidates)
        if (*candidate) return **candidate;
    return fallback;
}

// Substring tests, so "Enter" or "Shift+Tab" yields a readable step while "Ctrl+S (Save)" yields
// none.
bool names_a_key(const std::string& value) {
    for (std::string_view key : {"Enter", "Return", "Tab", "Escape"})
        if (value.find(key) != std::string::npos) return true;
    return false;
}

// The entries after `at` that go on typing into the same field, with a value.
std::size_t typing_run_end(const std::vector<AutomationLog>& entries, std::size_t at) {
    // Returns one past the run, so the run is [at, end); the description is not compared, and
    // three same-field changes followed by a Click give at + 3.
    std::size_t end = at + 1;
    while (end < entries.size() && entries[end].action_type == "ValueChanged" &&
           entries[end].element_role == entries[at].element_role &&
           entries[end].window_title == entries[at].window_title && entries[end].element_value)
        ++end;
    return end;
}

class StepList {
public:
    void add(std::string description, std::string action_type, std::optional<std::string> target,
             std::optional<nlohmann::json> parameters = std::nullopt) {
        // Steps are numbered from 1 in the order added; parameters are stored as their JSON text.
        steps_.push_back(AutomationStep{
            .step_number = static_cast<std::int32_t>(steps_.size() + 1),
            .description = std::move(description),
            .action_type = std::move(action_type),
            .target = std::move(target),
            .parameters = parameters ? std::optional<std::string>(parameters->dump()) : std::nullopt,
        });
    }
    std::vector<AutomationStep> take() { return std::move(steps_); }

private:
    std::vector<AutomationStep> steps_;
};

// Renders the entry at `at`; returns the index of the next entry to render.
std::size_t render_step(const std::vector<AutomationLog>& entries, std::size_t at, StepList& steps) {
    // Static so that first_of can return a reference to a fallback that outlives this call.
    static const std::string kElement = "element", kTextField = "text field", kNewValue = "new value";
    const AutomationLog& e = entries[at];
    if (e.action_type == "Click") {
        const auto& target = first_of({&e.element_description, &e.element_value, &e.element_role}, kElement);
        steps.add(fmt::format("Click on {}", target), "Click", target);
    } else if (e.action_type == "KeyPress") {
        // A key press whose value names none of the keys adds no step, and the index still
        // advances by one.
        if (e.element_value && names_a_key(*e.element_value))
            steps.add(fmt::format("Press {} key", *e.element_value), "KeyPress", std::nullopt,
                      nlohmann::json{{"key", *e.element_value}});
    } else if (e.action_type == "ValueChanged") {
        // The recorder stores a field's typing as one entry holding the whole
        // text, so a lone text-field change is typing as much as a run is.
        if (is_text_entry(e.action_type, e.element_role) && e.element_value) {
            // Only the run's last value is typed, since each change holds the field's whole text;
            // values "h", "he", "hel" give one step typing "hel", and rendering resumes after the
            // run.
            const std::size_t end = typing_run_end(entries, at);
            const std::string& text = *entries[end - 1].element_value;
            const auto& target = first_of({&e.element_description}, kTextField);
            steps.add(fmt::format("Type \"{}\" in {}", text, target), "Type", target,
                      nlohmann::json{{"text", text}});
            return end;
        }
        // Any other value change, including a text field without a value, becomes a SetValue step,
        // with "new value" when there is no value.
        const auto& target = first_of({&e.element_description, &e.element_role}, kElement);
        const auto& value = first_of({&e.element_value}, kNewValue);
        steps.add(fmt::format("Set {} to {}", target, value), "SetValue", target, nlohmann::json{{"value", value}});
    }
    // FocusChanged and Other entries reach here without adding a step.
    return at + 1;
}

std::vector<AutomationStep> readable_steps(const std::vector<AutomationLog>& entries) {
    StepList steps;
    // Both start empty, so the first entry opens with a Switch step unless its app name is empty.
    std::string app, window;
    for (std::size_t at = 0; at < entries.size();) {
        const AutomationLog& e = entries[at];
        // An app change resets the window without a Navigate step; the window is compared only
        // while the app stays the same.
        if (e.window_app_name != app) {
            steps.add(fmt::format("Switch to {}", e.window_app_name), "SwitchApplication", e.window_app_name);
            app = e.window_app_name;
            window = e.window_title;
        } else if (e.window_title != window) {
            steps.add(fmt::format("Navigate to {} in {}", e.window_title, app), "Navigate", e.window_title);
            window = e.window_title;
        }
        // The returned index can skip a whole typing run, whose later entries share the first
        // one's window title.
        at = render_step(entries, at, steps);
    }
    return steps.take();
}

// Callers pass a non-empty list, as front and back are used unchecked; the span from first to last
// is truncated toward zero to whole seconds.
core::Result<std::int64_t> duration_seconds(const std::vector<AutomationLog>& entries) {
    const auto first = core::time::parse(entries.front().timestamp);
    const auto last = core::time::parse(entries.back().timestamp);
    if (!first || !last) return core::fail("Invalid timestamp format");
    return std::chrono::duration_cast<std::chrono::seconds>(*last - *first).count();
}

// Gives empty text for a key press without a value, a value change lacking role or value, and
// other kinds scoring below 5; unlike the summary, every key press with a value is written.
std::string script_line(const AutomationLog& e) {
    static const std::string kUnknown = "unknown", kTextField = "text field";
    const std::string& role = first_of({&e.element_role}, kUnknown);
    if (e.action_type == "KeyPress")
        return e.element_value ? fmt::format("press_key(\"{}\") # Action: KeyPress\n", *e.element_value) : "";
    if (e.action_type == "Click")
        return fmt::format("click(\"{}\") # Role: {}\n",
                           first_of({&e.element_description, &e.element_value, &e.element_role}, kUnknown), role);
    if (e.action_type == "ValueChanged") {
        if (!e.element_role || !e.element_value) return "";
        if (is_text_entry(e.action_type, e.element_role))
            return fmt::format("type_text(\"{}\", \"{}\") # {}\n", first_of({&e.element_description}, kTextField),
                               *e.element_value, role);
        // A non-text value change falls back to its role as the target, which is present by this
        // point.
        return fmt::format("set_value(\"{}\", \"{}\") # {}\n", first_of({&e.element_description}, role),
                           *e.element_value, role);
    }
    // FocusChanged and Other entries become only comments, and only at a score of 5 or more: a
    // focus change on a TextField scoring 5 is kept, one on a TextArea scoring 3 is not.
    return e.importance_score >= 5 ? fmt::format("# Action: {} on {}\n", e.action_type, role) : "";
}

}  // namespace

core::Result<AutomationSummary> generate_automation_summary(SQLite::Database& db, std::int64_t automation_id) {
    // The header is read first, so a missing automation fails before any processing.
    AutomationHeader header = TRY(read_header(db, automation_id));
    auto entries = TRY(get_automation_logs(db, automation_id));
    if (entries.empty()) {
        // Processing writes nothing when no line survives, so the second empty read ends in
        // kNoRows.
        TRY(process_activity_logs_for_automation(db, automation_id));
        entries = TRY(get_automation_logs(db, automation_id));
        if (entries.empty()) return core::fail(std::string(kNoRows));
    }
    // First and last by sequence number, so the duration spans the whole recording.
    const std::int64_t duration = TRY(duration_seconds(entries));
    std::set<std::string> apps;
    // Counts distinct app names, an empty name included.
    for (const auto& e : entries) apps.insert(e.window_app_name);
    return AutomationSummary{
        .automation_id = automation_id,
        .name = std::move(header.name),
        .objective = std::move(header.objective),
        .steps = readable_steps(entries),
        .duration_seconds = duration,
        .app_count = static_cast<std::int32_t>(apps.size()),
        .created_at = std::move(header.created_at),
    };
}

core::Result<std::string> generate_llm_script(SQLite::Database& db, std::int64_t automation_id) {
    const auto entries = TRY(get_automation_logs(db, automation_id));
    // Entries are checked before the header, so an automation without entries fails with kNoRows
    // even when it exists.
    if (entries.empty()) return core::fail(std::string(kNoRows));
    const AutomationHeader header = TRY(read_header(db, automation_id));
    std::string script = fmt::format("# Automation: {}\n# Objective: {}\n# Generated Script for LLM Execution\n\n",
                                     header.name, header.objective);
    std::string app, window;
    for (const auto& e : entries) {
        if (e.window_app_name != app) {
            // Each application block names its first window, so no navigate line follows an app
            // switch.
            script += fmt::format("\n## Open application: {}\n# Window: {}\n", e.window_app_name, e.window_title);
            app = e.window_app_name;
            window = e.window_title;
        } else if (e.window_title != window) {
            script += fmt::format("\n# Navigate to window: {}\n", e.window_title);
            window = e.window_title;
        }
        script += script_line(e);
    }
    return script;
}

}  // namespace repository::automation_log_repository
