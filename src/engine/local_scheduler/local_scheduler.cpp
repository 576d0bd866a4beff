/*
 * Starts the process's single schedule checker and keeps it ticking on the runtime's I/O context.
 * start_scheduler claims SCHEDULER_RUNNING and then builds a shared CheckerLoop. The pending timer
 * callback holds the loop's only owning reference, so the loop lives exactly as long as a wait is
 * pending. Each callback runs one tick and only then arms the next wait. Clearing
 * SCHEDULER_RUNNING ends the loop at its next expiry, without a further tick.
 */
#include "engine/local_scheduler/local_scheduler.hpp"

#include <utility>
// Boost 1.74's asio needs <utility> first on g++ 12.
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/runtime.hpp"
#include "engine/local_scheduler/module_log.hpp"
#include "engine/local_scheduler/schedule_checker.hpp"

namespace engine::local_scheduler {
namespace {

// The checker's loop: one timer that is set again after each tick's own work,
// so ticks never overlap.
class CheckerLoop : public std::enable_shared_from_this<CheckerLoop> {
public:
    CheckerLoop(ScheduleChecker checker, core::Runtime& runtime, std::chrono::milliseconds interval)
        : checker_(std::move(checker)), timer_(runtime.io()), interval_(interval) {}

    void wait() {
        timer_.expires_after(interval_);
        // The captured pointer keeps the loop alive while the timer waits. Once a callback returns
        // without arming another wait, the last reference goes and the loop is destroyed.
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
            // A cancelled or failed wait ends the loop without logging and without a tick.
            if (error) return;
            if (!SCHEDULER_RUNNING().load()) {
                logger()->info("[Scheduler] Stopped");
                return;
            }
            self->checker_.tick();
            self->wait();
        });
    }

private:
    ScheduleChecker checker_;
    boost::asio::steady_timer timer_;
    std::chrono::milliseconds interval_;
};

}  // namespace

std::atomic<bool>& SCHEDULER_RUNNING() {
    static std::atomic<bool> running{false};
    return running;
}

void start_scheduler(SchedulerSetup setup) {
    // exchange sets the flag and returns its previous value, so of several starts only the first
    // sees false and builds a checker.
    if (SCHEDULER_RUNNING().exchange(true)) {
        logger()->info("[Scheduler] Already running — skipping duplicate start");
        return;
    }
    logger()->info("[Scheduler] Starting local schedule checker ({}s interval)",
                   std::chrono::duration_cast<std::chrono::seconds>(setup.interval).count());
    std::make_shared<CheckerLoop>(
        ScheduleChecker(std::move(setup.store), std::move(setup.runs), setup.runtime), setup.runtime,
        setup.interval)
        ->wait();
}

}  // namespace engine::local_scheduler
