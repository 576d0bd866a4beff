#pragma once
// Plays the page: every "terminal-approval-request" of the run is recorded and
// answered through the command registry with `respond_terminal_approval`, as the
// front end does. The answer is chosen per request; none leaves it waiting.
//
//   ApprovalResponder responder(world);
//   responder.answer = ApprovalResponder::always("allow_session");

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands/test_app.hpp"
#include "terminal_world.hpp"

namespace terminal_test {

class ApprovalResponder {
public:
    struct Answer {
        std::string decision;  // "allow", "allow_session", "deny"
        bool allow_always = false;
    };
    using Policy = std::function<std::optional<Answer>(const nlohmann::json& request)>;

    static Policy always(std::string decision, bool allow_always = false) {
        return [=](const nlohmann::json&) { return Answer{decision, allow_always}; };
    }
    static Policy never() {
        return [](const nlohmann::json&) { return std::nullopt; };
    }

    explicit ApprovalResponder(TerminalWorld& world) {
        world.run_events.listen("terminal-approval-request", [this](const nlohmann::json& request) {
            std::optional<Answer> reply;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
                reply = answer(request);
            }
            if (reply) respond(request["request_id"], *reply);
        });
    }

    // Answers a request as the page would; the command's own answer.
    commands_test::Answer respond(const std::string& request_id, const Answer& reply) {
        return app.call("respond_terminal_approval", nlohmann::json{{"requestId", request_id},
                                                                    {"decision", reply.decision},
                                                                    {"allowAlways", reply.allow_always}}
                                                         .dump());
    }

    std::vector<nlohmann::json> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t count() const { return requests().size(); }

    Policy answer = always("deny");
    commands_test::TestApp app;

private:
    mutable std::mutex mutex_;
    std::vector<nlohmann::json> requests_;
};

}  // namespace terminal_test
