#pragma once
// A line judged in mode Allowlist under the default policy, timed, and judged
// with the run stopped part way through.
//
//   using permissions_test::TimedBy;
//   const auto [verdict, took] = permissions_test::timed_verdict("git status", context, TimedBy::Wall);
//   const auto [stopped, late] =
//       permissions_test::verdict_stopped_after(line, context, 100ms, TimedBy::JudgingThreadCpu);

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "engine/terminal/permissions/command_judge.hpp"

namespace permissions_test {

using engine::terminal::permissions::JudgeContext;
using engine::terminal::permissions::Verdict;

// The wall clock counts waits for other programs (git reading a repository);
// the judging thread's own CPU time counts only the judgement's work, which
// the rest of a busy machine (a whole test suite beside it) does not stretch.
enum class TimedBy { Wall, JudgingThreadCpu };

// One of those clocks, chosen on the judging thread and readable from any thread.
class JudgeClock {
public:
    explicit JudgeClock(TimedBy timed_by) {
        if (timed_by == TimedBy::JudgingThreadCpu) pthread_getcpuclockid(pthread_self(), &id_);
    }

    std::chrono::nanoseconds now() const {
        timespec now{};
        clock_gettime(id_, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

private:
    clockid_t id_ = CLOCK_MONOTONIC;
};

// The verdict in mode Allowlist, and how long it took.
inline std::pair<Verdict, std::chrono::nanoseconds> timed_verdict(const std::string& line,
                                                                  const JudgeContext& context,
                                                                  TimedBy timed_by) {
    using namespace engine::terminal::permissions;
    auto policy = TerminalPermissions::defaults();
    policy.security_mode = TerminalSecurityMode::Allowlist;
    const JudgeClock clock(timed_by);
    const auto start = clock.now();
    auto verdict = judge_command(policy, line, context);
    return {std::move(verdict), clock.now() - start};
}

// The verdict in mode Allowlist with the run stopped `after` (wall time) into
// the judgement, and how long after the stop the judgement ended (nothing or
// less when it ended first). The context's stop is cleared again after.
inline std::pair<Verdict, std::chrono::nanoseconds> verdict_stopped_after(const std::string& line,
                                                                          JudgeContext& context,
                                                                          std::chrono::milliseconds after,
                                                                          TimedBy timed_by) {
    std::stop_source stop;
    context.stop = stop.get_token();
    const JudgeClock clock(timed_by);
    std::chrono::nanoseconds stopped_at{};
    std::thread stopper([&] {
        std::this_thread::sleep_for(after);
        stopped_at = clock.now();
        stop.request_stop();
    });
    auto verdict = timed_verdict(line, context, timed_by).first;
    const auto ended = clock.now();
    stopper.join();
    context.stop = {};
    return {std::move(verdict), ended - stopped_at};
}

}  // namespace permissions_test
