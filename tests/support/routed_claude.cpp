/*
 * Serves POST /v1/messages on a loopback mock server and routes each request to a caller: the
 * longest queued prefix that its system prompt begins with. Tests fill the per-caller queues with
 * answer or answer_each, then read back what each caller asked or block in wait_for. For each
 * request, respond records it, wakes waiters, takes the next queued answer or repeats the last
 * one, and may hold until release. One mutex guards the queues, last answers, recorded requests
 * and the released flag, and one condition variable signals both arrivals and release.
 */
#include "support/routed_claude.hpp"

#include <chrono>
#include <nlohmann/json.hpp>

#include "support/claude_reply.hpp"

namespace test_support {
namespace {

// The system text comes from the last element of the system array, and the user text from the last
// message's content, which must be a string. max_tokens is 0 when absent, and a body that is not
// JSON makes parse throw.
ClaudeRequest read_request(const RecordedRequest& request) {
    const auto body = nlohmann::json::parse(request.body);
    ClaudeRequest asked{.max_tokens = body.value("max_tokens", std::int64_t{0}), .body = request.body};
    if (body.contains("system") && !body["system"].empty())
        asked.system = body["system"].back().at("text").get<std::string>();
    asked.user = body.at("messages").back().at("content").get<std::string>();
    return asked;
}

}  // namespace

// server_ is declared before url_, so the server already has its base URL when the variable is
// set; url_ puts the variable back first on destruction.
RoutedClaude::RoutedClaude() : url_{{"VESTREL_ANTHROPIC_URL", server_.base_url()}} {
    server_.on("POST", "/v1/messages", [this](const RecordedRequest& request) { return respond(request); });
}

// Wakes any response still held, so it stops waiting instead of running out its 10 s.
RoutedClaude::~RoutedClaude() { release(); }

// Even an empty list creates the queue, which makes the prefix routable; its requests then get a
// default RoutedAnswer, status 200 with empty text.
void RoutedClaude::answer_each(std::string_view caller, const std::vector<RoutedAnswer>& answers) {
    std::lock_guard lock(mutex_);
    auto& queue = queues_[std::string(caller)];
    queue.insert(queue.end(), answers.begin(), answers.end());
}

void RoutedClaude::answer(std::string_view caller, const std::vector<std::string>& texts) {
    std::vector<RoutedAnswer> answers;
    for (const auto& text : texts) answers.push_back({.text = text});
    answer_each(caller, answers);
}

void RoutedClaude::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

std::vector<ClaudeRequest> RoutedClaude::asked(std::string_view caller) const {
    std::lock_guard lock(mutex_);
    const auto found = asked_.find(caller);
    return found == asked_.end() ? std::vector<ClaudeRequest>{} : found->second;
}

// Returns false if 10 s pass before the caller reaches count requests; each recorded request and
// release wake it to recheck.
bool RoutedClaude::wait_for(std::string_view caller, std::size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
        const auto found = asked_.find(caller);
        return found != asked_.end() && found->second.size() >= count;
    });
}

MockResponse RoutedClaude::respond(const RecordedRequest& request) {
    ClaudeRequest asked = read_request(request);
    std::unique_lock lock(mutex_);
    std::string caller;
    bool known = false;
    // The longest matching prefix wins. With queues for "You are" and kExecutorPrompt, an executor
    // prompt goes to kExecutorPrompt. The empty prefix matches only a request without system text.
    for (const auto& [prefix, queue] : queues_) {
        const bool matches = prefix.empty() ? asked.system.empty() : asked.system.starts_with(prefix);
        if (matches && prefix.size() >= caller.size()) {
            caller = prefix;
            known = true;
        }
    }
    if (!known) return MockResponse::json(500, R"({"error":{"message":"no caller matches the system prompt"}})");
    // Recorded and announced before the answer is chosen, so wait_for sees the request even while
    // its answer is held.
    asked_[caller].push_back(std::move(asked));
    changed_.notify_all();
    auto& queue = queues_[caller];
    if (!queue.empty()) {
        last_[caller] = queue.front();
        queue.pop_front();
    }
    // Copied so the answer stays fixed while the held wait below drops the lock; once a queue is
    // dry, the last answer taken repeats.
    const RoutedAnswer answer = last_[caller];
    // released_ never goes back to false, so after one release every later held answer returns at
    // once.
    if (answer.held) changed_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
    if (answer.status != 200)
        return MockResponse::json(answer.status, R"({"error":{"message":"the model is overloaded"}})");
    return MockResponse::json(200, claude_reply(answer.text));
}

}  // namespace test_support
