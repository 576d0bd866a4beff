/*
 * Finds due schedules and starts their runs without blocking the tick. tick reads the due list
 * once, takes the single run slot for each schedule, marks the schedule as run and posts the run
 * to the runtime together with the lease. A schedule that finds the slot taken is skipped
 * unmarked, and waiting_ makes sure its wait is logged once per due time. The posted job continues
 * the stored run when the schedule names a persistent run and runs fresh otherwise; either way it
 * gives the lease back with the outcome, which frees the slot.
 */
#include "engine/local_scheduler/schedule_checker.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/runtime.hpp"
#include "core/time.hpp"
#include "engine/local_scheduler/continuation_prompt.hpp"
#include "engine/local_scheduler/module_log.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"
#include "repository/schedule_repository/schedule_repository.hpp"

namespace engine::local_scheduler {
namespace {

using automation_agent_engine::RunLease;
using entity::schedule::AutomationSchedule;
namespace schedules = repository::schedule_repository;

// Logs the outcome and passes it through unchanged, so the caller can give it back with the lease.
core::Result<void> run_fresh(ScheduledRuns& runs, const RunLease& lease, std::int64_t automation_id) {
    auto outcome = runs.run_fresh(lease, automation_id);
    if (outcome)
        logger()->info("[Scheduler] Schedule execution completed for automation {}", automation_id);
    else
        logger()->error("[Scheduler] Schedule execution failed for automation {}: {}", automation_id,
                        outcome.error());
    return outcome;
}

core::Result<void> run_continuation(const configuration::state::ServiceAccess& store, ScheduledRuns& runs,
                                    const RunLease& lease, const AutomationSchedule& schedule) {
    const std::int64_t automation_id = schedule.automation_id;
    // Dereferenced without a check: start calls this helper only when persistent_run_id holds a
    // value.
    const std::int64_t run_id = *schedule.persistent_run_id;
    // The follow-up text is built before any lookup, from the wall time at the moment the run
    // begins.
    auto follow_up = follow_up_request(english_long_date(core::time::now()), schedule.continuation_prompt);
    logger()->info("[Scheduler] Running continuation mode for automation {} from run {}", automation_id,
                   run_id);
    const auto earlier = store.db([&](SQLite::Database& db) {
        return repository::automation_execution_repository::get_execution_run_by_id(db, run_id);
    });
    // A failed query ends the run with that error. Only a run that is missing, or that belongs to
    // another automation, falls back to a fresh run.
    if (!earlier) {
        logger()->error("[Scheduler] Failed to fetch continuation run {}: {}", run_id, earlier.error());
        return core::fail(earlier.error());
    }
    // The query succeeded but found no row for the stored run id.
    if (!*earlier) {
        logger()->error("[Scheduler] Continuation run {} not found, falling back to fresh execution", run_id);
        return run_fresh(runs, lease, automation_id);
    }
    // A schedule stored before such runs were refused: the other automation's run stays as it is.
    if ((*earlier)->automation_id != automation_id) {
        logger()->error(
            "[Scheduler] Continuation run {} belongs to automation {}, not to {}; falling back to "
            "fresh execution",
            run_id, (*earlier)->automation_id, automation_id);
        return run_fresh(runs, lease, automation_id);
    }
    // A failed or empty automation lookup does not stop the continuation; the name then falls back
    // to the formatted id, e.g. "Automation #42".
    const auto automation = store.db([&](SQLite::Database& db) {
        return repository::automation_repository::get_automation_by_id(db, automation_id);
    });
    const std::string name =
        automation && *automation ? (*automation)->name : fmt::format("Automation #{}", automation_id);
    auto outcome = runs.run_continuation(
        lease, continuation_request(automation_id, run_id, name, (*earlier)->completion_message,
                                    std::move(follow_up)));
    if (outcome)
        logger()->info("[Scheduler] Continuation execution completed for automation {}", automation_id);
    else
        logger()->error("[Scheduler] Continuation execution failed for automation {}: {}", automation_id,
                        outcome.error());
    return outcome;
}

}  // namespace

ScheduleChecker::ScheduleChecker(std::shared_ptr<const configuration::state::ServiceAccess> store,
                                 std::shared_ptr<ScheduledRuns> runs, core::Runtime& runtime)
    : store_(std::move(store)), runs_(std::move(runs)), runtime_(runtime) {}

void ScheduleChecker::tick() {
    const auto now = core::time::now();
    // The query is given the tick's start time, and its list is read once; schedules that become
    // due during the loop wait for the next tick.
    const auto due = store_->db([&](SQLite::Database& db) { return schedules::get_due_schedules(db, now); });
    if (!due) {
        // Before the first migration there is nothing to check.
        if (due.error().find("no such table") == std::string::npos)
            logger()->error("[Scheduler] Failed to query due schedules: {}", due.error());
        return;
    }
    if (due->empty()) return;
    logger()->info("[Scheduler] Found {} due schedule(s)", due->size());
    for (const auto& schedule : *due) {
        // The slot comes first: a schedule that cannot run now stays due.
        auto lease = automation_agent_engine::RUN_SLOT().take();
        if (!lease) {
            // The key pairs the schedule id with its due time. A schedule that waits over several
            // ticks therefore warns once, and warns again only for a later due time.
            if (waiting_.emplace(schedule.id, schedule.next_run_at.value_or("")).second)
                logger()->warn("[Scheduler] Skipping schedule {} — another automation is already running",
                               schedule.id);
            continue;
        }
        logger()->info("[Scheduler] Executing schedule {} (automation_id={})", schedule.id,
                       schedule.automation_id);
        auto marked = store_->db_mut(
            [&](SQLite::Database& db) { return schedules::mark_schedule_ran(db, schedule.id); });
        if (!marked) {
            logger()->error("[Scheduler] Failed to mark schedule {} as ran: {}", schedule.id, marked.error());
            // A failed mark gives the slot back at once with the error, so the next schedule in
            // the loop can take it. This schedule is not started and stays due.
            std::move(*lease).give_back(core::fail(marked.error()));
            continue;
        }
        // Removes every waiting entry of this schedule once it starts, so a later wait for the
        // same schedule is reported again.
        std::erase_if(waiting_, [&](const auto& entry) { return entry.first == schedule.id; });
        start(std::move(*lease), schedule);
    }
}

void ScheduleChecker::start(RunLease lease, const AutomationSchedule& schedule) {
    // The lambda copies store_ and runs_ as shared pointers and the schedule by value, so the run
    // needs neither this checker nor the due list to outlive the tick.
    boost::asio::post(
        runtime_.io(), [store = store_, runs = runs_, lease = std::move(lease), schedule]() mutable {
            auto outcome = schedule.persistent_run_id ? run_continuation(*store, *runs, lease, schedule)
                                                      : run_fresh(*runs, lease, schedule.automation_id);
            // Every path of both helpers returns a result, and handing it back with the lease is
            // what frees the slot.
            std::move(lease).give_back(std::move(outcome));
        });
}

}  // namespace engine::local_scheduler
