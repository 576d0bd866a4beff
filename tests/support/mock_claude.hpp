#pragma once
// The Claude messages service on loopback, for tests of code that asks a model:
// it answers each request with the next queued reply (when none is queued, the
// one before answers again) and reads back what each request asked.
//
//   test_support::MockClaude claude;
//   claude.reply({R"({"classification":"new_task","confidence":0.9})"});
//   ... run the code ...
//   EXPECT_EQ(claude.asked().at(0).max_tokens, 500);

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"

namespace test_support {

// One request as the model saw it.
struct ClaudeRequest {
    std::string system;  // the prompt block of "system"
    std::string user;    // the last user message
    std::int64_t max_tokens = 0;
    std::string body;  // the whole request as sent
};

class MockClaude {
public:
    MockClaude();

    // Queues replies, one per request, in order.
    void reply(const std::vector<std::string>& texts);
    // Every request fails with this HTTP status.
    void fail(int status);

    std::vector<ClaudeRequest> asked() const;
    std::size_t request_count() const { return server_.request_count(); }

private:
    void queue(MockResponse response);

    std::mutex mutex_;
    std::deque<MockResponse> queued_;
    MockResponse last_ = MockResponse::json(500, R"({"error":{"message":"no reply queued"}})");
    MockHttpServer server_;
    ScopedEnv url_;
};

}  // namespace test_support
