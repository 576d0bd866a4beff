/*
 * Serves a scripted model on a mock HTTP server for sign-up runs, beside helpers that reset
 * process state and find the Submit button. answer runs for each request under mutex_: it waits
 * while held, returns the failure reply if one is set, and otherwise walks a fixed sequence of
 * click, complete and closing message counted by answered_. The click's number is read from the
 * prompt itself, so it follows whatever numbering the run produced.
 */
#include "support/sign_up_model.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/update_app_state.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "repository/run_records.hpp"
#include "support/accessibility_state_reset.hpp"
#include "support/claude_reply.hpp"
#include "support/run_state_reset.hpp"
#include "support/test_run.hpp"

namespace test_support {
namespace {

// The display number of the element line "N. T:Button | L:Submit"; 0 when absent.
std::string submit_number(const std::string& request_body) {
    // Parses without throwing; a malformed or non-object body yields "0" instead of an exception
    // on the server's thread.
    const auto body = nlohmann::json::parse(request_body, nullptr, false);
    if (!body.is_object() || !body.contains("messages")) return "0";
    for (const auto& message : body["messages"]) {
        const std::string text = message.value("content", std::string());
        const auto at = text.find(". T:Button | L:Submit");
        if (at == std::string::npos) continue;
        // Walks back over the digits before the match: for "...\n12. T:Button | L:Submit" start
        // stops after the newline and "12" is returned.
        auto start = at;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
        return text.substr(start, at - start);
    }
    return "0";
}

}  // namespace

void prepare_sign_up_run(std::optional<ScopedDesktop>& desktop, const std::string& fixture) {
    reset_run_state();
    reset_accessibility_state();
    repository::run_records::forget_live_runs_for_tests();
    auto loaded = platform::desktop::SimulatedDesktop::from_file(fixture);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    desktop.emplace(std::move(*loaded));
}

std::size_t submit_button_number() {
    namespace run_state = engine::automation_agent_engine;
    TestRun probe;
    run_state::update_app_state(probe.context);
    // Both globals are locked while read; map[n] indexes the element cache, and display numbers
    // count from 1.
    std::lock_guard map_lock(run_state::DISPLAY_TO_CACHE_MAP().mutex);
    std::lock_guard cache_lock(run_state::ELEMENT_CACHE().mutex);
    const auto& map = run_state::DISPLAY_TO_CACHE_MAP().value;
    for (std::size_t n = 0; n < map.size(); ++n)
        if (run_state::ELEMENT_CACHE().value[map[n]].title == "Submit") return n + 1;
    ADD_FAILURE() << "no Submit button";
    return 0;
}

// url_ is declared after server_, so base_url() is called on a constructed server, and the
// variable is restored before the server goes away.
SignUpModel::SignUpModel() : url_{{"VESTREL_ANTHROPIC_URL", server_.base_url()}} {
    server_.on("POST", "/v1/messages", [this](const RecordedRequest& request) { return answer(request); });
}

SignUpModel::~SignUpModel() { release(); }

void SignUpModel::hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void SignUpModel::release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    // Wakes every handler waiting in answer; each re-checks held_ under the lock.
    released_.notify_all();
}

bool SignUpModel::wait_for_calls(std::size_t count) const { return server_.wait_for_requests(count); }

void SignUpModel::fail(int status, std::string body) {
    std::lock_guard lock(mutex_);
    failing_status_ = status;
    failing_body_ = std::move(body);
}

MockResponse SignUpModel::answer(const RecordedRequest& request) {
    std::unique_lock lock(mutex_);
    // Gives up after 10 s and answers anyway, so a test that never releases cannot hang the
    // server.
    released_.wait_for(lock, std::chrono::seconds(10), [this] { return !held_; });
    if (failing_status_ != 0)
        return MockResponse::json(failing_status_, failing_body_);
    // Only scripted replies advance the count; failure replies leave it unchanged.
    switch (answered_++) {
        case 0:
            return MockResponse::json(
                200, claude_reply("CLICK:" + submit_number(request.body) + " || press Submit"));
        case 1:
            return MockResponse::json(200, claude_reply("COMPLETE || signed up"));
        default:
            return MockResponse::json(200, claude_reply(std::string(kSignUpClosingMessage)));
    }
}

}  // namespace test_support
