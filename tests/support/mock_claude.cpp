/*
 * Plays the Claude messages endpoint through one MockHttpServer route whose handler moves the next
 * queued reply into last_ and returns it, so once the queue is empty the latest reply, or at first
 * a 500, keeps answering; asked reads the recorded bodies back.
 */
#include "support/mock_claude.hpp"

#include <nlohmann/json.hpp>

namespace test_support {

// server_ is declared before url_, so it is already listening when its base URL is paired with
// VESTREL_ANTHROPIC_URL.
MockClaude::MockClaude() : url_{{"VESTREL_ANTHROPIC_URL", server_.base_url()}} {
    // The handler runs on the server's connection threads while tests queue from their own, hence
    // the mutex.
    server_.on("POST", "/v1/messages", [this](const RecordedRequest&) {
        std::lock_guard lock(mutex_);
        if (!queued_.empty()) {
            last_ = std::move(queued_.front());
            queued_.pop_front();
        }
        return last_;
    });
}

void MockClaude::queue(MockResponse response) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(response));
}

void MockClaude::reply(const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        const nlohmann::json body{{"content", {{{"type", "text"}, {"text", text}}}},
                                  {"usage", {{"input_tokens", 1}, {"output_tokens", 1}}}};
        queue(MockResponse::json(200, body.dump()));
    }
}

void MockClaude::fail(int status) {
    queue(MockResponse::json(status, R"({"error":{"message":"overloaded"}})"));
}

std::vector<ClaudeRequest> MockClaude::asked() const {
    std::vector<ClaudeRequest> out;
    for (const auto& request : server_.requests()) {
        const auto body = nlohmann::json::parse(request.body);
        ClaudeRequest asked{.max_tokens = body.at("max_tokens").get<std::int64_t>()};
        if (body.contains("system")) asked.system = body["system"].back().at("text").get<std::string>();
        asked.user = body.at("messages").back().at("content").get<std::string>();
        out.push_back(std::move(asked));
    }
    return out;
}

}  // namespace test_support
