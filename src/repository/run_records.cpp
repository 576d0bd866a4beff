/*
 * Records a run's lifecycle and its steps in the store. A process-wide LiveRuns registry tracks
 * which runs this process has open and which closing writes failed and must be written again.
 * Opening, reopening and closing change the run row and the registry under one hold of the
 * registry lock. The stale-run clean-up reads the registry under that same lock, so it leaves
 * alone every run live here. Opening, the clean-up and retry_pending_closes first write any
 * pending closes. Step writes and reads go straight to the connection through app.db, with the
 * texts that echo the model masked for typed secrets.
 */
#include "repository/run_records.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <set>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "core/guarded.hpp"
#include "core/log.hpp"
#include "core/time.hpp"
#include "core/typed_secrets.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/rows.hpp"
#include "repository/sql_params.hpp"
#include "repository/sql_result.hpp"
#include "repository/transaction.hpp"

namespace repository::run_records {
namespace {

namespace runs = repository::automation_execution_repository;
using entity::automation_execution::AutomationExecutionRun;

// A closing write that failed (a full disk), kept to be written again.
struct PendingClose {
    // The arguments of the failed update as they were passed, texts already masked, so a retry
    // writes the same content.
    std::string status;
    std::optional<std::string> error_message;
    std::optional<std::string> clipboard;
};

// Runs this process has opened and not yet closed. A change of a run's status
// and the matching change of this set happen under one hold of its lock, and
// the stale-run clean-up reads the set and updates the rows under the same
// hold, so it never sees a run "running" in the store but not yet in the set.
// A run whose closing write failed stays in the set, with that close pending,
// until a retry writes it.
// Lock order: this lock, then the connection's; never the other way round.
class LiveRuns {
public:
    // ids: the runs live in this process. pending_closes: the close still to write, by run id.
    // write_pending_closes removes a run from both once its close is written.
    struct Books {
        std::set<std::int64_t> ids;
        std::map<std::int64_t, PendingClose> pending_closes;
    };
    // Runs `op(books)` with the books locked; `op` may take the connection lock.
    template <class Op>
    auto locked(Op&& op) {
        // One mutex covers every run, so each registry operation, including the store writes made
        // inside `op`, is serialised across threads.
        std::lock_guard lock(mutex_);
        return std::forward<Op>(op)(books_);
    }
    void clear() {
        // Resets both the live ids and the pending closes.
        locked([](Books& books) { books = {}; });
    }

private:
    std::mutex mutex_;
    Books books_;
};

// A function-local static, built on first call with thread-safe initialisation: one registry per
// process.
LiveRuns& LIVE_RUNS() {
    static LiveRuns runs;
    return runs;
}

// Takes the connection lock through app.db. Every caller already holds the registry lock, which
// keeps the lock order.
core::Result<void> write_close(const ServiceAccess& app, std::int64_t run_id, const PendingClose& close) {
    return app.db([&](SQLite::Database& db) {
        return runs::update_execution_run_status_with_clipboard(db, run_id, close.status, close.error_message,
                                                                close.clipboard);
    });
}

// Writes the closes that failed earlier; those that fail again stay pending.
void write_pending_closes(const ServiceAccess& app, LiveRuns::Books& books) {
    static auto log = core::logger_for("Vestrel::repository::run_records");
    // erase returns the following element, so only the failure branch advances `it` by hand.
    for (auto it = books.pending_closes.begin(); it != books.pending_closes.end();) {
        const auto& [run_id, close] = *it;
        // A close that fails again stays in the map for the next open, clean-up or retry.
        if (!write_close(app, run_id, close)) {
            ++it;
            continue;
        }
        log->info("Closed execution run {} as {} after its first closing write failed", run_id, close.status);
        // With its closing status written, the run stops being this process's.
        books.ids.erase(run_id);
        it = books.pending_closes.erase(it);
    }
}

// The one hook told of each kept close, called with no lock of this file held.
core::Guarded<std::function<void()>>& CLOSE_KEPT_HOOK() {
    // Empty until on_close_kept stores a hook.
    static core::Guarded<std::function<void()>> hook;
    return hook;
}

// An empty working memory becomes NULL: "" gives none and "x" gives "x".
std::optional<std::string> null_if_empty(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

// The run's texts echo the model's words: a secret typed in the run is masked.
std::optional<std::string> shown(const std::optional<std::string>& text) {
    // A missing text stays missing; only a present one is masked.
    if (!text) return std::nullopt;
    return core::typed_secrets::masked(*text);
}

// Both texts are masked before the insert; status and step_type are stored as given.
core::Result<std::int64_t> write_step(const ServiceAccess& app, std::int64_t run_id, std::int32_t step_number,
                                      std::optional<std::string> explanation,
                                      const std::optional<std::string>& next_step, std::string_view status,
                                      std::string_view step_type) {
    return app.db([&](SQLite::Database& db) {
        return runs::create_execution_step_with_type(db, run_id, step_number, shown(explanation), shown(next_step),
                                                     status, step_type);
    });
}

core::Result<std::int64_t> write_completed_step(const ServiceAccess& app, std::int64_t run_id,
                                                std::int32_t step_number, std::string_view explanation,
                                                std::string_view step_type) {
    // A completed step written here never carries a next_step.
    return write_step(app, run_id, step_number, std::string(explanation), std::nullopt, "completed", step_type);
}

// Clears the end fields but leaves the clipboard, so the run's working memory carries into a
// continuation.
core::Result<void> reopen_row(SQLite::Database& db, std::int64_t run_id) {
    return repository::guarded([&] {
        SQLite::Statement update(db,
                                 "UPDATE automation_execution_runs \n"
                                 "         SET status = 'running', \n"
                                 "             completed_at = NULL, \n"
                                 "             error_message = NULL,\n"
                                 "             completion_message = NULL\n"
                                 "         WHERE id = ?1");
        update.bind(1, run_id);
        update.exec();
    });
}

core::Result<std::optional<AutomationExecutionRun>> find_run(const ServiceAccess& app, std::int64_t run_id) {
    return app.db([&](SQLite::Database& db) { return runs::get_execution_run_by_id(db, run_id); });
}

// Example: a run whose automation_id is 3, checked against 5, fails with "Execution run {id}
// belongs to another automation (3), not to 5".
core::Result<void> refuse_another_owner(const AutomationExecutionRun& run, std::int64_t automation_id) {
    if (run.automation_id == automation_id) return {};
    return core::fail(fmt::format("Execution run {} belongs to another automation ({}), not to {}", run.id,
                                  run.automation_id, automation_id));
}

void log_reopened(std::int64_t run_id) {
    static auto log = core::logger_for("Vestrel::repository::run_records");
    log->info("Reopened execution run {} for continuation", run_id);
}

// A step's end, written once: only a step still executing takes one, so the
// first end recorded stays, the step's own (completed, or failed with why) or
// its run's close (which fails the steps still executing). The one end that
// may follow another is a step's own account of how a stop cut its action
// short (`over_the_stop`), which replaces the failure the stop's close wrote.
// The end and what it says go in one write, so nothing comes between them.
core::Result<int> end_step(const ServiceAccess& app, std::int64_t step_id, std::string_view status,
                           std::optional<std::string_view> text, bool over_the_stop = false) {
    return app.db([&](SQLite::Database& db) {
        return repository::guarded([&] {
            // The SQL is built per call. With a text, error_message is set from ?2. With
            // over_the_stop, a step already failed with exactly the stop's reason also matches.
            // For complete_step_with_note this gives "SET status = ?1, error_message = ?2 WHERE id
            // = ?3 AND (status = 'executing' OR (status = 'failed' AND error_message = ?4))".
            SQLite::Statement update(
                db, fmt::format("UPDATE automation_execution_steps SET status = ?1{} WHERE id = ?3 AND "
                                "(status = 'executing'{})",
                                text ? ", error_message = ?2" : "",
                                over_the_stop ? " OR (status = 'failed' AND error_message = ?4)" : ""));
            update.bind(1, std::string(status));
            if (text) update.bind(2, core::typed_secrets::masked(*text));
            update.bind(3, step_id);
            // ?4 is the reason text the stop's close writes for steps left executing. Only that
            // failure is replaced, never a failure the step wrote itself.
            if (over_the_stop) update.bind(4, runs::unfinished_step_reason("stopped", std::nullopt));
            // The number of rows changed: 0 when the step had already ended or does not exist, 1
            // otherwise.
            return update.exec();
        });
    });
}

}  // namespace

core::Result<std::int64_t> open_execution_run(const ServiceAccess& app, std::int64_t automation_id,
                                              const std::optional<std::string>& additional_instructions) {
    return LIVE_RUNS().locked([&](LiveRuns::Books& books) -> core::Result<std::int64_t> {
        // Closes that failed earlier are written before the new row, so the next start retries
        // them.
        write_pending_closes(app, books);
        auto id = TRY(app.db([&](SQLite::Database& db) {
            return runs::create_execution_run(db, automation_id, additional_instructions);
        }));
        // Added only after the insert succeeded. This happens under the lock the clean-up also
        // takes, so the clean-up never sees the new row running without its id here.
        books.ids.insert(id);
        return id;
    });
}

core::Result<int> clean_stale_runs(const ServiceAccess& app) {
    return LIVE_RUNS().locked([&](LiveRuns::Books& books) {
        write_pending_closes(app, books);
        // The live ids are read after the pending closes are written, so runs whose close just
        // landed are no longer excluded. The store then handles every other row still running.
        const std::vector<std::int64_t> ids(books.ids.begin(), books.ids.end());
        return app.db([&](SQLite::Database& db) { return runs::cleanup_stale_running_executions(db, ids); });
    });
}

void forget_live_runs_for_tests() { LIVE_RUNS().clear(); }

std::size_t retry_pending_closes(const ServiceAccess& app) {
    return LIVE_RUNS().locked([&](LiveRuns::Books& books) {
        // Returns what is still pending after this attempt; 0 means every kept close is written.
        write_pending_closes(app, books);
        return books.pending_closes.size();
    });
}

void on_close_kept(std::function<void()> hook) { core::store(CLOSE_KEPT_HOOK(), std::move(hook)); }

// Until a kept close is written the run stays this process's, so no clean-up
// here calls it interrupted.
core::Result<void> close_execution_run(const ServiceAccess& app, std::int64_t run_id, std::string_view status,
                                       const std::optional<std::string>& error_message,
                                       std::string_view working_memory) {
    // Set inside the lock but acted on after it is released, so the hook runs with no registry
    // lock held, as on_close_kept states.
    bool kept = false;
    auto closed = LIVE_RUNS().locked([&](LiveRuns::Books& books) -> core::Result<void> {
        // The texts are masked once here, so a kept close is retried with the same masked content.
        PendingClose close{std::string(status), shown(error_message), shown(null_if_empty(working_memory))};
        if (auto written = write_close(app, run_id, close); !written) {
            // The row still says "running" though the run has ended: keep it
            // this process's, and write the close again later.
            if (status != "running") {
                // insert_or_assign means a second failed close of the same run replaces the first,
                // so the newest status is the one retried.
                books.pending_closes.insert_or_assign(run_id, std::move(close));
                kept = true;
            }
            // The store's error is returned even when the close is kept for a retry.
            return written;
        }
        // A close that got through supersedes any older pending close for this run.
        books.pending_closes.erase(run_id);
        // Writing "running" through a close makes the run live here; any other status ends its
        // life here.
        if (status == "running")
            books.ids.insert(run_id);
        else
            books.ids.erase(run_id);
        return {};
    });
    if (kept) {
        // copy_of yields the stored hook, or an empty function, which is skipped.
        if (auto hook = core::copy_of(CLOSE_KEPT_HOOK())) hook();
    }
    return closed;
}

core::Result<int> mark_run_completed(const ServiceAccess& app, std::int64_t run_id) {
    // The run stops being live here before the update runs, whatever the update's result.
    LIVE_RUNS().locked([&](LiveRuns::Books& books) { books.ids.erase(run_id); });
    return app.db([&](SQLite::Database& db) {
        return repository::guarded([&] {
            SQLite::Statement update(db,
                                     "UPDATE automation_execution_runs\n"
                                     "         SET status = :status, completed_at = :completed_at, "
                                     "error_message = :error_message\n"
                                     "         WHERE id = :id");
            // The statement names only :status, :completed_at, :error_message and :id.
            // error_message takes the record's default, since it is not set here.
            repository::bind_fields(update, AutomationExecutionRun{.id = run_id,
                                                                   .completed_at = core::time::now_rfc3339_utc(),
                                                                   .status = "completed"});
            // The number of rows changed: 0 for an unknown id.
            return update.exec();
        });
    });
}

core::Result<int> store_completion_message(const ServiceAccess& app, std::int64_t run_id, std::string_view message) {
    return app.db([&](SQLite::Database& db) {
        return runs::update_completion_message(db, run_id, core::typed_secrets::masked(message));
    });
}

core::Result<void> reopen_execution_run(const ServiceAccess& app, std::int64_t run_id) {
    TRY_VOID(LIVE_RUNS().locked([&](LiveRuns::Books& books) -> core::Result<void> {
        // The row is reset first. Only when that succeeds does the run become live and lose any
        // pending close, which would otherwise write its old status over the reopened row at the
        // next retry.
        TRY_VOID(app.db([&](SQLite::Database& db) { return reopen_row(db, run_id); }));
        books.ids.insert(run_id);
        books.pending_closes.erase(run_id);
        return {};
    }));
    // Logged after the registry lock is released.
    log_reopened(run_id);
    return {};
}

core::Result<std::int32_t> reopen_with_prompt(const ServiceAccess& app, std::int64_t run_id, std::string_view prompt) {
    auto number = LIVE_RUNS().locked([&](LiveRuns::Books& books) -> core::Result<std::int32_t> {
        auto stored = app.db([&](SQLite::Database& db) {
            // The reopen, the step count and the prompt step are committed together. Any failure
            // returns before commit and leaves the row as it was.
            return repository::in_transaction(db, [&]() -> core::Result<std::int32_t> {
                if (auto reopened = reopen_row(db, run_id); !reopened)
                    return core::fail(fmt::format("Failed to reopen execution run: {}", reopened.error()));
                // The current step count becomes the prompt's step number: 5 stored steps give
                // step 5.
                auto count = runs::get_step_count(db, run_id);
                if (!count) return core::fail(fmt::format("Failed to get step count: {}", count.error()));
                auto step = runs::create_execution_step_with_type(db, run_id, *count, std::string(prompt),
                                                                  std::nullopt, "completed", "user_prompt");
                if (!step) return core::fail(fmt::format("Failed to store continuation prompt: {}", step.error()));
                return *count;
            });
        });
        // The registry changes only when the transaction succeeded.
        if (stored) {
            books.ids.insert(run_id);
            books.pending_closes.erase(run_id);
        }
        return stored;
    });
    if (number) log_reopened(run_id);
    return number;
}

core::Result<void> check_run_of_automation(const ServiceAccess& app, std::int64_t run_id,
                                           std::int64_t automation_id) {
    // TRY hands a store error back unchanged, before the existence check.
    const auto found = TRY(find_run(app, run_id));
    if (!found) return core::fail(fmt::format("Execution run {} not found", run_id));
    return refuse_another_owner(*found, automation_id);
}

core::Result<void> check_run_not_of_another_automation(const ServiceAccess& app, std::int64_t run_id,
                                                       std::int64_t automation_id) {
    const auto found = TRY(find_run(app, run_id));
    // A missing run passes; an existing run must belong to automation_id.
    return found ? refuse_another_owner(*found, automation_id) : core::Result<void>{};
}

core::Result<std::int64_t> record_action_step(const ServiceAccess& app, std::int64_t run_id, std::int32_t step_number,
                                              const std::optional<std::string>& explanation,
                                              const std::optional<std::string>& next_step) {
    // Opened as "executing"; set_step_status, set_step_failed or complete_step_with_note later
    // write its end.
    return write_step(app, run_id, step_number, explanation, next_step, "executing", "action");
}

core::Result<int> set_step_status(const ServiceAccess& app, std::int64_t step_id, std::string_view status) {
    // With no text, the row's error_message is left as it is.
    return end_step(app, step_id, status, std::nullopt);
}

core::Result<int> set_step_failed(const ServiceAccess& app, std::int64_t step_id, std::string_view reason) {
    return end_step(app, step_id, "failed", reason);
}

core::Result<int> complete_step_with_note(const ServiceAccess& app, std::int64_t step_id,
                                          std::string_view note) {
    // The only caller that may replace an earlier end, and only the stop's failure (see end_step).
    return end_step(app, step_id, "completed", note, /*over_the_stop=*/true);
}

core::Result<std::int64_t> record_completion_step(const ServiceAccess& app, std::int64_t run_id,
                                                  std::int32_t last_step_number, std::string_view text) {
    // Example: last_step_number 7 stores the completion as step 8.
    return write_completed_step(app, run_id, last_step_number + 1, text, "completion");
}

core::Result<std::int64_t> record_plan_review_step(const ServiceAccess& app, std::int64_t run_id,
                                                   std::int32_t step_number, std::string_view review) {
    // The review is prefixed with its step number: step 10 and "on track" give "Orchestrator
    // periodic review at step 10: on track".
    return write_completed_step(app, run_id, step_number,
                                fmt::format("Orchestrator periodic review at step {}: {}", step_number, review),
                                "plan_review");
}

core::Result<std::int64_t> record_direct_response_step(const ServiceAccess& app, std::int64_t run_id,
                                                       std::string_view response) {
    // Fixed at step 1 whatever the run already holds.
    return write_completed_step(app, run_id, 1, response, "direct_response");
}

core::Result<std::int64_t> record_user_prompt_step(const ServiceAccess& app, std::int64_t run_id,
                                                   std::int32_t step_number, std::string_view prompt) {
    return write_completed_step(app, run_id, step_number, prompt, "user_prompt");
}

core::Result<std::int64_t> record_quick_reply_step(const ServiceAccess& app, std::int64_t run_id,
                                                   std::int32_t prompt_step_number, std::string_view reply) {
    // Example: a question at step 4 gets its reply stored as step 5.
    return write_completed_step(app, run_id, prompt_step_number + 1, reply, "quick_reply");
}

core::Result<std::int32_t> count_run_steps(const ServiceAccess& app, std::int64_t run_id) {
    return app.db([&](SQLite::Database& db) { return runs::get_step_count(db, run_id); });
}

core::Result<std::vector<AutomationExecutionStep>> list_run_steps(const ServiceAccess& app, std::int64_t run_id) {
    return app.db([&](SQLite::Database& db) {
        return repository::guarded([&] {
            SQLite::Statement query(db,
                                    "SELECT id, execution_run_id, step_number, timestamp, explanation, next_step, "
                                    "status, error_message, created_at, step_type \n"
                                    "         FROM automation_execution_steps \n"
                                    "         WHERE execution_run_id = ?1 \n"
                                    "         ORDER BY step_number ASC");
            query.bind(1, run_id);
            std::vector<AutomationExecutionStep> steps;
            while (query.executeStep()) steps.push_back(repository::rows::read<AutomationExecutionStep>(query));
            return steps;
        });
    });
}

core::Result<std::vector<ExecutionRunWithSteps>> list_recent_runs(const ServiceAccess& app, std::int32_t limit) {
    // Offset 0 takes the first page; only the page's first member, the runs, is returned.
    auto page = TRY(app.db([&](SQLite::Database& db) { return runs::get_paginated_execution_runs_with_steps(db, limit, 0); }));
    return std::move(page.first);
}

}  // namespace repository::run_records
