#pragma once
// The Claude messages service on loopback for runs where several callers share
// one model service: each request is answered from the queue of the caller its
// system prompt names (the planner, the executor, a prompt without a system
// part such as the closing message), in order; when a queue runs dry its last
// answer repeats. An answer can fail with a status or wait until released.
//
//   test_support::RoutedClaude model;   // VESTREL_ANTHROPIC_URL points at it
//   model.answer(test_support::kPlannerPrompt, {"PHASE 1: Open\n1. Open the page"});
//   model.answer(test_support::kExecutorPrompt, {"CLICK:1 || open", "PLAN || Phase Complete || done"});
//   ... the run ...
//   EXPECT_THAT(model.asked(test_support::kPlannerPrompt).at(1).user, HasSubstr("STUCK-DETECTION"));

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/mock_claude.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"

namespace test_support {

// How the system prompts of the callers begin.
inline constexpr std::string_view kPlannerPrompt = "You are an expert automation planner";
inline constexpr std::string_view kExecutorPrompt = "You are an automation executor";
inline constexpr std::string_view kContinuationPlannerPrompt = "You are a task continuation planner";
inline constexpr std::string_view kSyntheticExecutorPrompt = "Your are an AI assistant";
inline constexpr std::string_view kRecordedExecutorPrompt = "You are an assistant acting as the backend";
// Requests without a system prompt.
inline constexpr std::string_view kNoSystemPrompt = "";

struct RoutedAnswer {
    std::string text;
    int status = 200;   // anything else fails the call
    bool held = false;  // waits for release() (at most 10 s of real time)
};

class RoutedClaude {
public:
    RoutedClaude();
    ~RoutedClaude();

    // Queues answers for the requests whose system prompt begins with `caller`;
    // kNoSystemPrompt takes those without one. Another system prompt is answered
    // with status 500.
    void answer(std::string_view caller, const std::vector<std::string>& texts);
    void answer_each(std::string_view caller, const std::vector<RoutedAnswer>& answers);
    void release();
    // For a program started with an environment of its own.
    std::string base_url() const { return server_.base_url(); }

    // What each request of that caller asked, in arrival order.
    std::vector<ClaudeRequest> asked(std::string_view caller) const;
    // Waits in real time until that caller has asked `count` times.
    bool wait_for(std::string_view caller, std::size_t count) const;

private:
    MockResponse respond(const RecordedRequest& request);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool released_ = false;
    std::map<std::string, std::deque<RoutedAnswer>, std::less<>> queues_;
    std::map<std::string, RoutedAnswer, std::less<>> last_;
    std::map<std::string, std::vector<ClaudeRequest>, std::less<>> asked_;
    MockHttpServer server_;
    ScopedEnv url_;
};

}  // namespace test_support
