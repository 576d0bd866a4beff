#pragma once
// A bot's application for transport tests: a fresh store with the bot's
// settings, an event bus, the in-memory secret store, and the chat service
// played by a loopback mock that the service's URL variable points at.

#include <memory>
#include <string>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "configuration/database.hpp"
#include "configuration/state.hpp"
#include "core/events.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/chat_bot/bot_app.hpp"
#include "settings/access.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/scoped_secret_store.hpp"
#include "support/temp_dir.hpp"

namespace chat_transport_test {

// Task runs for tests that never mean to start one: every call fails.
class NoTaskRuns final : public engine::chat_bot::TaskRuns {
public:
    core::Result<engine::synthetic_automation::SyntheticGenerationResponse> generate(const std::string&,
                                                                                     const std::string&) override {
        return core::fail("no task runs in this test");
    }
    core::Result<void> run(const engine::automation_agent_engine::RunLease&, std::int64_t,
                           const std::optional<std::string>&) override {
        return core::fail("no task runs in this test");
    }
    void stop() override {}
};

class BotAppFixture : public ::testing::Test {
protected:
    explicit BotAppFixture(const char* url_variable) : env_{{url_variable, api.base_url()}} {
        state->set_connection(configuration::database::initialize_database(dir / "data").value());
    }

    void set(const std::string& key, const std::string& value) {
        ASSERT_TRUE(settings::access::write_setting(*state, key, value));
    }

    test_support::TempDir dir;
    test_support::ScopedSecretStore<> secrets;
    test_support::MockHttpServer api;
    std::shared_ptr<configuration::state::AppState> state = std::make_shared<configuration::state::AppState>();
    std::shared_ptr<core::AppHandle> events = std::make_shared<core::AppHandle>();
    engine::chat_bot::BotApp app{.store = state, .events = events, .runs = std::make_shared<NoTaskRuns>()};

private:
    test_support::ScopedEnv env_;
};

}  // namespace chat_transport_test
