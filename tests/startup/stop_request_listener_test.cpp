/*
 * Checks that each "stop_automation_request" emitted on an app handle sets the engine's shared
 * stop flag and answers with one "automation_stopped" event. The listener is installed with
 * listen_for_stop_requests before the test subscribes to the answer. Four payloads of different
 * shapes are sent (empty string, null, text, object), and every answer must carry only a UTC
 * timestamp close to now.
 */
#include "startup/stop_request_listener.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/time.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "support/scoped_stop_flag.hpp"

namespace startup {
namespace {

using engine::automation_agent_engine::SHOULD_STOP_EXECUTION;

TEST(StopRequestListener, EachRequestStopsTheEngineAndAnswersWithAUtcTimestamp) {
    test_support::ScopedStopFlag stop_flag(false);
    auto handle = std::make_shared<core::AppHandle>();
    listen_for_stop_requests(handle);
    std::vector<nlohmann::json> stopped;
    handle->listen("automation_stopped", [&](const nlohmann::json& payload) { stopped.push_back(payload); });

    for (const nlohmann::json& payload :
         {nlohmann::json(""), nlohmann::json(), nlohmann::json("from the page"),
          nlohmann::json{{"reason", "user"}}}) {
        // Clearing the flag before each emit proves that this emit set it, not an earlier one.
        SHOULD_STOP_EXECUTION = false;
        handle->emit("stop_automation_request", payload);
        EXPECT_TRUE(SHOULD_STOP_EXECUTION) << payload.dump();
    }
    ASSERT_EQ(stopped.size(), 4u);
    for (const auto& payload : stopped) {
        // Whatever the request carried, the answer holds a single key, "timestamp".
        ASSERT_EQ(payload.size(), 1u) << payload.dump();
        auto timestamp = payload.at("timestamp").get<std::string>();
        EXPECT_TRUE(timestamp.ends_with("+00:00")) << timestamp;
        auto parsed = core::time::parse(timestamp);
        ASSERT_TRUE(parsed) << timestamp;
        EXPECT_LT(std::chrono::abs(*parsed - core::time::now()), std::chrono::seconds(60));
    }
}

}  // namespace
}  // namespace startup
