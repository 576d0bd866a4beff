/*
 * Polls freshly observed application states until every wait condition has held at least once, the
 * maximum wait passes, or a stop is requested. wait_for_conditions caps the maximum wait and runs
 * a one-call Wait object. Its loop observes, judges each still-unmet condition against the state
 * and its element count, then sleeps on the run's clock. Large trees switch observation to a
 * cached state checked by a quick count, and DomStable judging keeps the last-change time that
 * NetworkIdle also reads. Timeouts and stops return the latest state; only a provider error, or
 * having no state yet, fails.
 */
#include "engine/wait/wait_for_conditions.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "engine/wait/module_log.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/collection.hpp"

namespace engine::wait {

using engine::types::AppState;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

namespace {

std::string duration_text(nanoseconds d) {
    return fmt::format("{}ms", std::chrono::duration_cast<milliseconds>(d).count());
}

// Absolute difference of unsigned counts without wrap-around: distance(3, 10) and distance(10, 3)
// are both 7.
std::size_t distance(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

// Count moves below this are noise to DomStable; the next two constants govern quick mode and the
// last two the shorter browser threshold.
constexpr std::size_t dom_change_threshold = 3;
constexpr std::size_t quick_count_tolerance = 20;
constexpr std::size_t large_tree = 20;
constexpr milliseconds browser_settle_threshold{200};
constexpr std::size_t browser_min_elements = 10;

// Case-sensitive substring test of the active app's name against four browser names; a state with
// no active app is never a browser.
bool is_browser(const AppState& state) {
    if (!state.active_app) return false;
    for (std::string_view name : {"Chrome", "Safari", "Firefox", "Edge"})
        if (state.active_app->find(name) != std::string::npos) return true;
    return false;
}

// Both sides are lower-cased; an empty selector matches as soon as the state holds any element.
bool any_element_contains(const AppState& state, const std::string& selector) {
    std::string needle = core::utf8::to_lower(selector);
    return std::any_of(state.elements.begin(), state.elements.end(), [&](const std::string& text) {
        return core::utf8::to_lower(text).find(needle) != std::string::npos;
    });
}

// The state of one call: judged conditions, counts and the quick-count cache.
class Wait {
public:
    // The start and the last change begin at the same instant, so NetworkIdle counts from the
    // start until DomStable records a change. References to run, conditions and provider are held,
    // so the object must not outlive the call.
    Wait(const RunContext& run, std::span<const WaitCondition> conditions, const StateProvider& provider)
        : run_(run), conditions_(conditions), met_(conditions.size(), false), provider_(provider),
          start_(run.clock.steady_now()), last_change_(start_) {}

    // Time is checked first, so a zero max_wait fails before any observation. Met flags are
    // sticky: a condition once judged true is not judged again, and with no conditions the first
    // observed state is returned.
    core::Result<AppState> run(milliseconds max_wait, milliseconds poll_interval) {
        while (true) {
            if (since(start_) >= max_wait) return time_out(max_wait);
            if (run_.stop.stop_requested()) return stopped();
            auto observed = observe();
            if (!observed) return core::fail(observed.error());
            for (std::size_t i = 0; i < conditions_.size(); ++i)
                if (!met_[i]) met_[i] = judge(conditions_[i], *last_state_, *observed);
            if (std::all_of(met_.begin(), met_.end(), [](bool m) { return m; })) {
                logger()->info("All wait conditions met after {}", duration_text(since(start_)));
                return *last_state_;
            }
            run_.clock.sleep_for(poll_interval, run_.stop);
        }
    }

private:
    nanoseconds since(std::chrono::steady_clock::time_point t) const { return run_.clock.steady_now() - t; }

    // Takes the cycle's state into last_state_ and gives its element count.
    core::Result<std::size_t> observe() {
        // While the cheap count for the cached pid stays within 20 of the cached full count, the
        // cached state is reused and the quick count reported: cached 150 with quick 165 reuses
        // it; quick 180 (delta 30) rescans and re-caches. Without a pid the quick count is the
        // cached size, so the cache is always reused.
        if (quick_mode_ && cached_) {
            std::size_t cached_full = cached_->elements.size();
            std::size_t quick = cached_->pid ? static_cast<std::size_t>(
                                                   window_details_collector::macos::macos_action_detector_engine::
                                                       get_quick_element_count(*cached_->pid))
                                             : cached_full;
            logger()->info("Using cached state - quick count: {}, cached full count: {}", quick, cached_full);
            if (distance(quick, cached_full) <= quick_count_tolerance) {
                last_state_ = *cached_;
                return quick;
            }
            logger()->info("Quick count changed significantly (delta {}), triggering full rescan",
                           distance(quick, cached_full));
            auto fresh = provider_();
            if (!fresh) return core::fail(fresh.error());
            cached_ = *fresh;
            last_state_ = std::move(*fresh);
            return last_state_->elements.size();
        }
        auto fresh = provider_();
        if (!fresh) return core::fail(fresh.error());
        std::size_t count = fresh->elements.size();
        // Quick mode starts only once, from a full observation of 21 or more elements, and caches
        // that state for later cycles.
        if (count > large_tree && !quick_mode_) {
            logger()->info("Large element tree detected ({} elements) - will use quick counts for future checks",
                           count);
            quick_mode_ = true;
            cached_ = *fresh;
        }
        last_state_ = std::move(*fresh);
        return count;
    }

    // Conditions are judged in list order, so a NetworkIdle listed before DomStable reads
    // last_change_ before this cycle's update.
    bool judge(const WaitCondition& condition, const AppState& state, std::size_t count) {
        if (const auto* c = std::get_if<DomStable>(&condition)) return judge_dom_stable(*c, state, count);
        if (const auto* c = std::get_if<ElementCountChanged>(&condition)) {
            // A zero count satisfies neither count condition, so a drop from 12 to 0 is not a
            // change.
            bool holds = count != 0 && count != c->from;
            if (holds) logger()->debug("Element count changed from {} to {}", c->from, count);
            return holds;
        }
        if (const auto* c = std::get_if<ElementCountDelta>(&condition)) {
            bool holds = count != 0 && distance(count, c->from) >= c->min_delta;
            if (holds) logger()->debug("Element count changed by {} (min required {})", distance(count, c->from),
                                       c->min_delta);
            return holds;
        }
        if (const auto* c = std::get_if<ElementPresent>(&condition)) {
            bool holds = any_element_contains(state, c->selector);
            if (holds) logger()->debug("Found element matching '{}'", c->selector);
            return holds;
        }
        if (const auto* c = std::get_if<ElementNotPresent>(&condition)) {
            bool holds = state.elements.empty() || !any_element_contains(state, c->selector);
            if (holds) logger()->debug("Element matching '{}' is no longer present", c->selector);
            return holds;
        }
        if (const auto* c = std::get_if<NetworkIdle>(&condition)) {
            // last_change_ moves only in judge_dom_stable, so without an unmet DomStable condition
            // this measures time since the wait began.
            bool holds = since(last_change_) > milliseconds(c->threshold_ms);
            if (holds) logger()->debug("Network assumed idle for {}", duration_text(since(last_change_)));
            return holds;
        }
        const auto& minimum = std::get<MinimumWait>(condition);
        bool holds = since(start_) >= minimum.duration;
        if (holds) logger()->debug("Minimum wait {} satisfied", duration_text(minimum.duration));
        return holds;
    }

    // The first judgment, or any made while the baseline is zero, only records a baseline. Smaller
    // moves leave the baseline alone, so drift adds up: baseline 100, then 102 (delta 2, ignored),
    // then 103 (delta 3, a change that resets last_change_ and the baseline).
    bool judge_dom_stable(const DomStable& condition, const AppState& state, std::size_t count) {
        std::size_t change = 0;
        if (previous_count_ == 0) {
            previous_count_ = count;
        } else {
            change = distance(count, previous_count_);
            if (change >= dom_change_threshold) {
                last_change_ = run_.clock.steady_now();
                previous_count_ = count;
                logger()->debug("DOM changed (delta {}): {} elements", change, count);
            }
        }
        // A browser showing 10 or more elements settles after 200ms, whatever threshold_ms says.
        nanoseconds threshold = is_browser(state) && count >= browser_min_elements
                                    ? nanoseconds(browser_settle_threshold)
                                    : nanoseconds(milliseconds(condition.threshold_ms));
        nanoseconds stable_for = since(last_change_);
        // Fails on a change this cycle or on too short a still period. The counter is shared by
        // every DomStable of the wait and reset by a pass; the third failure in a row counts as
        // met, so a lone DomStable holds by its third judgment at the latest.
        bool fails = change >= dom_change_threshold || stable_for < threshold;
        if (fails) {
            ++settle_failures_;  // wraps at 256
            if (settle_failures_ < 3) return false;
            logger()->warn("DomStable condition failed 3× – proceeding anyway");
        } else {
            settle_failures_ = 0;
        }
        logger()->debug("DOM considered stable (delta {}, stable_for {}, threshold {})", change,
                        duration_text(stable_for), duration_text(threshold));
        return true;
    }

    // Logs every still-unmet condition, then goes on with the latest state; it fails only when
    // nothing was observed.
    core::Result<AppState> time_out(milliseconds max_wait) {
        for (std::size_t i = 0; i < conditions_.size(); ++i)
            if (!met_[i]) logger()->warn("Condition not met after timeout: {}", debug_text(conditions_[i]));
        logger()->info("Wait timed out after {}, proceeding anyway", duration_text(max_wait));
        if (!last_state_) return core::fail("No app state available after timeout");
        return *last_state_;
    }

    core::Result<AppState> stopped() {
        logger()->info("Wait ended by a stop request");
        if (!last_state_) return core::fail("No app state available: the wait was stopped");
        return *last_state_;
    }

    const RunContext& run_;
    std::span<const WaitCondition> conditions_;
    std::vector<bool> met_;
    const StateProvider& provider_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_change_;
    std::size_t previous_count_ = 0;
    std::uint8_t settle_failures_ = 0;
    bool quick_mode_ = false;
    std::optional<AppState> cached_;
    std::optional<AppState> last_state_;
};

}  // namespace

core::Result<AppState> wait_for_conditions(const RunContext& run, std::span<const WaitCondition> conditions,
                                           milliseconds max_wait, milliseconds poll_interval,
                                           const StateProvider& provider) {
    // Requests above the cap are cut: 90000ms becomes 60000ms.
    max_wait = std::min(max_wait, max_wait_cap);
    logger()->info("Waiting for {} conditions with max wait {}", conditions.size(), duration_text(max_wait));
    return Wait(run, conditions, provider).run(max_wait, poll_interval);
}

}  // namespace engine::wait
