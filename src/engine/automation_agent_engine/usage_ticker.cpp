/*
 * Runs the usage tick on an asio timer. Its state lives in a shared State that every pending wait
 * also holds, so a callback that fires after the ticker is gone still finds valid memory. Every
 * timer call and every tick run under State's mutex. Because cancel sets the flag under that lock,
 * a tick has either already finished or will see the flag and not rearm.
 */
#include "engine/automation_agent_engine/usage_ticker.hpp"

#include <boost/asio/steady_timer.hpp>
#include <mutex>

#include "engine/automation_agent_engine/usage_meter.hpp"

namespace engine::automation_agent_engine {

struct UsageTicker::State {
    State(boost::asio::io_context& io, const RunContext& run, std::int32_t rate)
        : timer(io), run(run), rate(rate) {}

    // Held for a whole tick and for every use of the timer, which is not safe
    // to touch from two threads at once.
    std::mutex mutex;
    boost::asio::steady_timer timer;
    const RunContext& run;
    const std::int32_t rate;
    bool cancelled = false;
};

// The caller must hold state->mutex. The constructor and the timer callback both lock it before
// calling.
void UsageTicker::schedule(const std::shared_ptr<State>& state, std::chrono::seconds delay) {
    state->timer.expires_after(delay);
    state->timer.async_wait([state](const boost::system::error_code& error) {
        if (error) return;
        std::lock_guard lock(state->mutex);
        // A false from tick_usage ends the chain just as cancellation does, because nothing rearms
        // the timer.
        if (state->cancelled || !tick_usage(state->run, state->rate)) return;
        schedule(state, kUsageTickPeriod);
    });
}

UsageTicker::UsageTicker(boost::asio::io_context& io, const RunContext& run, std::int32_t rate)
    : state_(std::make_shared<State>(io, run, rate)) {
    std::lock_guard lock(state_->mutex);
    schedule(state_, std::chrono::seconds(0));
}

UsageTicker::~UsageTicker() { cancel(); }

void UsageTicker::cancel() {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
    state_->timer.cancel();
}

}  // namespace engine::automation_agent_engine
