#pragma once
// A line judged in mode Allowlist under the default policy, timed, and judged
// with the run stopped part way through.
//
//   const auto [verdict, took] = permissions_test::timed_verdict("git status", context);
//   const auto [stopped, late] = permissions_test::verdict_stopped_after(line, context, 100ms);

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "engine/terminal/permissions/command_judge.hpp"

namespace permissions_test {

using engine::terminal::permissions::JudgeContext;
using engine::terminal::permissions::Verdict;

// The verdict in mode Allowlist, and how long it took.
inline std::pair<Verdict, std::chrono::steady_clock::duration> timed_verdict(const std::string& line,
                                                                            const JudgeContext& context) {
    using namespace engine::terminal::permissions;
    auto policy = TerminalPermissions::defaults();
    policy.security_mode = TerminalSecurityMode::Allowlist;
    const auto start = std::chrono::steady_clock::now();
    auto verdict = judge_command(policy, line, context);
    return {std::move(verdict), std::chrono::steady_clock::now() - start};
}

// The verdict in mode Allowlist with the run stopped `after` into the
// judgement, and how long after the stop the judgement ended (less than
// nothing when it ended first). The context's stop is cleared again after.
inline std::pair<Verdict, std::chrono::steady_clock::duration> verdict_stopped_after(
    const std::string& line, JudgeContext& context, std::chrono::milliseconds after) {
    std::stop_source stop;
    context.stop = stop.get_token();
    const auto start = std::chrono::steady_clock::now();
    std::thread stopper([&] {
        std::this_thread::sleep_until(start + after);
        stop.request_stop();
    });
    auto verdict = timed_verdict(line, context).first;
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    context.stop = {};
    return {std::move(verdict), ended - (start + after)};
}

}  // namespace permissions_test
