/*
 * Records each PLAN request's lower-cased reason and time in a bounded process-wide history. A
 * loop is reported when the three newest reasons are similar in adjacent pairs and span less than
 * a minute. Reasons are compared as sets of words at least four bytes long. clear_plan_history
 * empties the history.
 */
#include "engine/agent_mode_engine/plan_loop.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "core/clock.hpp"
#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/agent_mode_engine/module_log.hpp"

namespace engine::agent_mode_engine {
namespace {

using namespace std::chrono_literals;

// Words shorter than 4 bytes, such as "the", are ignored. Length is counted in UTF-8 bytes, so
// "été" (5 bytes) counts as a word.
constexpr std::size_t kMinWordBytes = 4;
constexpr std::size_t kLoopCalls = 3;
constexpr std::size_t kQuotedReasonBytes = 50;
constexpr auto kLoopWindow = 60s;

// Splits on Unicode white space; the set drops repeated words.
std::set<std::string> words_of(std::string_view text) {
    std::set<std::string> words;
    std::string word;
    const auto flush = [&] {
        if (word.size() >= kMinWordBytes) words.insert(word);
        word.clear();
    };
    for (char32_t c : core::utf8::to_u32(text)) {
        if (core::utf8::is_white_space(c))
            flush();
        else
            word += core::utf8::from_u32(std::u32string_view(&c, 1));
    }
    flush();
    return words;
}

bool similar(const std::string& a, const std::string& b) {
    const auto wa = words_of(a);
    const auto wb = words_of(b);
    // When either side has no long words, only exact equality counts: "ok" is similar to "ok" but
    // not to "okay".
    if (wa.empty() || wb.empty()) return a == b;
    std::size_t shared = 0;
    for (const auto& w : wa) shared += wb.count(w);
    // Divides by the smaller set. {click, save, button} against {click, save} gives 2/2, which is
    // similar. One shared word out of 2 is exactly 0.5, which is not.
    return static_cast<float>(shared) / static_cast<float>(std::min(wa.size(), wb.size())) > 0.5f;
}

}  // namespace

core::Guarded<std::vector<PlanCallRecord>>& PLAN_CALL_HISTORY() {
    static core::Guarded<std::vector<PlanCallRecord>> global;
    return global;
}

std::optional<std::string> track_plan_call(std::string_view reason, std::string_view /*progress_summary*/) {
    auto& history = PLAN_CALL_HISTORY();
    std::lock_guard lock(history.mutex);
    auto& calls = history.value;
    // Lower-casing on entry makes the later comparisons ignore case.
    calls.push_back({core::utf8::to_lower(reason), core::clock().steady_now()});
    // One record is added per call, so removing a single oldest record keeps the history at no
    // more than 10.
    if (calls.size() > kPlanCallHistoryLength) calls.erase(calls.begin());
    if (calls.size() < kLoopCalls) return std::nullopt;

    const auto& newest = calls[calls.size() - 1];
    const auto& middle = calls[calls.size() - 2];
    const auto& oldest = calls[calls.size() - 3];
    // Only adjacent pairs are compared; the newest and oldest reasons are never compared directly.
    if (!similar(newest.reason, middle.reason) || !similar(middle.reason, oldest.reason)) return std::nullopt;
    const auto elapsed =
        std::max(std::chrono::duration_cast<std::chrono::seconds>(newest.at - oldest.at), 0s);
    // Calls at 0 s, 20 s and 59 s are a loop; if the third came at 60 s they would not be.
    if (elapsed >= kLoopWindow) return std::nullopt;

    // The history is not cleared when a loop is found, so a fourth similar call inside the window
    // reports a loop again.
    std::string message =
        fmt::format("PLAN loop detected: executor called PLAN 3 times in {}s with similar reason: '{}'",
                    elapsed.count(), core::text_cut::head_bytes(newest.reason, kQuotedReasonBytes));
    logger()->warn("{}", message);
    return message;
}

// The lock is released before logging, so the logger never runs while the history is locked.
void clear_plan_history() {
    {
        auto& history = PLAN_CALL_HISTORY();
        std::lock_guard lock(history.mutex);
        history.value.clear();
    }
    logger()->info("PLAN call history cleared after successful plan transition");
}

}  // namespace engine::agent_mode_engine
