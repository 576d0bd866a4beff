#include "startup/pending_closes.hpp"

#include <utility>
// Boost 1.74's asio needs <utility> first on g++ 12.
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <memory>

#include "core/clock.hpp"
#include "core/runtime.hpp"
#include "repository/run_records.hpp"
#include "startup/module_log.hpp"

namespace startup {
namespace {

namespace run_records = repository::run_records;

// One timer at a time, set when a close is kept and set again after a retry
// that left closes pending.
class CloseRetryTimer : public std::enable_shared_from_this<CloseRetryTimer> {
public:
    CloseRetryTimer(std::shared_ptr<const configuration::state::ServiceAccess> store, core::Runtime& runtime,
                    std::chrono::milliseconds interval)
        : store_(std::move(store)), runtime_(runtime), interval_(interval) {}

    // From any thread; a no-op while the timer is set. The timer is made on a
    // runtime thread, so nothing is made once the runtime has shut down.
    void set() {
        if (set_.exchange(true)) return;
        runtime_.spawn([self = shared_from_this()] {
            auto timer = std::make_shared<boost::asio::steady_timer>(self->runtime_.io(), self->interval_);
            timer->async_wait([self, timer](const boost::system::error_code& error) {
                if (!error) self->retry();
            });
        });
    }

private:
    void retry() {
        // Cleared first: a close kept from here on sets the timer again.
        set_ = false;
        if (run_records::retry_pending_closes(*store_) > 0) set();
    }

    std::shared_ptr<const configuration::state::ServiceAccess> store_;
    core::Runtime& runtime_;
    std::chrono::milliseconds interval_;
    std::atomic<bool> set_ = false;
};

}  // namespace

void retry_pending_closes_on_a_timer(std::shared_ptr<const configuration::state::ServiceAccess> store,
                                     core::Runtime& runtime, std::chrono::milliseconds interval) {
    auto timer = std::make_shared<CloseRetryTimer>(std::move(store), runtime, interval);
    run_records::on_close_kept([timer] { timer->set(); });
}

bool write_pending_closes_before_exit(const configuration::state::ServiceAccess& store,
                                      std::chrono::milliseconds limit) {
    auto& clock = core::clock();
    const auto deadline = clock.steady_now() + limit;
    std::size_t pending = run_records::retry_pending_closes(store);
    while (pending > 0 && clock.steady_now() < deadline) {
        clock.sleep_for(kExitCloseRetryStep);
        pending = run_records::retry_pending_closes(store);
    }
    if (pending > 0)
        log()->error("{} finished run(s) could not be closed in the store; the next start marks them interrupted",
                     pending);
    return pending == 0;
}

}  // namespace startup
