/*
 * Opens and closes the usage session of one run. open reads the user and the model setting,
 * creates the session row, resets the shared metering globals and builds the ticker at the billing
 * rate. close finalises the session, clears the globals the meter reads and cancels the ticker.
 * The meter and ticker find the session through these globals, not through this object.
 */
#include "engine/automation_agent_engine/usage_books.hpp"

#include <fmt/format.h>

#include <mutex>

#include "core/guarded.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "repository/run_usage_records.hpp"
#include "settings/access.hpp"

namespace engine::automation_agent_engine {
namespace {

// Billing rates as percentages for billed_minutes; the pro rate bills double.
constexpr std::int32_t kStandardRate = 100;
constexpr std::int32_t kProRate = 200;

}  // namespace

core::Result<std::unique_ptr<UsageBooks>> UsageBooks::open(const RunContext& run, core::Runtime& runtime,
                                                           std::int64_t automation_id) {
    const std::string user = settings::access::read_setting_value(run.store, "user_id");
    const bool pro = settings::access::read_setting_flag(run.store, "use_pro_model");
    auto session = repository::run_usage_records::open_usage_session(run.store, user, automation_id);
    // On failure this returns before any metering global is written, so they keep their earlier
    // values.
    if (!session) return core::fail(fmt::format("Failed to create usage session: {}", session.error()));
    store(CURRENT_USAGE_SESSION_ID(), *session);
    store(SESSION_START_TIME(), run.clock.steady_now());
    store(USAGE_PAUSED(), false);
    store(PAUSE_START_TIME(), std::nullopt);
    store(TOTAL_PAUSED_DURATION(), std::chrono::steady_clock::duration::zero());
    logger()->info("Created usage session {} for user {}", *session, user);
    return std::unique_ptr<UsageBooks>(new UsageBooks(run, runtime, pro ? kProRate : kStandardRate));
}

void UsageBooks::close(bool completed) {
    {
        auto& session = CURRENT_USAGE_SESSION_ID();
        std::lock_guard lock(session.mutex);
        if (session.value) finalize_usage_session(run_, *session.value, completed);
        // Reset after the finalise call, so a second close finds no id and skips finalising.
        session.value.reset();
    }
    store(SESSION_START_TIME(), std::nullopt);
    ticker_.cancel();
}

UsageBooks::UsageBooks(const RunContext& run, core::Runtime& runtime, std::int32_t rate)
    : run_(run), ticker_(runtime.io(), run, rate) {}

}  // namespace engine::automation_agent_engine
