/*
 * Builds one application per test for the chat bot suites. The constructor connects the state to a
 * database in a temporary directory and accepts every Telegram send on the HTTP double, and both
 * bots' URL variables point at that double. Tests change settings through set and raw rows through
 * exec, then read what the bots sent by parsing the double's recorded requests. Because replies
 * come from chat workers, tests poll with wait_for_sent and wait_until_idle under a five-second
 * limit. FakeTaskRuns stands in for task planning and running: it records every request and run
 * and answers as the test configures it.
 */
#pragma once
// An application for chat bot tests: a fresh database, the event bus, an
// in-memory secret store, the chat services and the model on loopback, and a
// double for task generation and runs. Bot state is process-wide, so each test
// talks in chats of its own (fresh_chat).

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "configuration/database.hpp"
#include "configuration/state.hpp"
#include "core/events.hpp"
#include "engine/chat_bot/bot_app.hpp"
#include "settings/access.hpp"
#include "support/mock_claude.hpp"
#include "support/mock_http_server.hpp"
#include "support/scoped_env.hpp"
#include "support/scoped_secret_store.hpp"
#include "support/temp_dir.hpp"

namespace chat_bot_test {

namespace sa = engine::synthetic_automation;
using engine::automation_agent_engine::RunLease;

// Plans every request as the automation it is told and runs it as `on_run` says.
class FakeTaskRuns final : public engine::chat_bot::TaskRuns {
public:
    using OnRun = std::function<core::Result<void>(const RunLease&, std::int64_t)>;

    // The hook is copied out under the lock and called without it, so a hook that blocks does not
    // stop other threads from recording or reconfiguring. The response is read after the hook, so
    // an answer set while it blocks is the one returned.
    core::Result<sa::SyntheticGenerationResponse> generate(const std::string& prompt,
                                                           const std::string& name) override {
        std::function<void()> on_generate;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back({prompt, name});
            on_generate = on_generate_;
        }
        if (on_generate) on_generate();
        std::lock_guard lock(mutex_);
        return response_;
    }
    // Records the automation id and instructions, then calls the hook outside the lock. With no
    // hook installed the run succeeds at once.
    core::Result<void> run(const RunLease& lease, std::int64_t automation_id,
                           const std::optional<std::string>& instructions) override {
        OnRun on_run;
        {
            std::lock_guard lock(mutex_);
            runs_.push_back({automation_id, instructions});
            on_run = on_run_;
        }
        return on_run ? on_run(lease, automation_id) : core::Result<void>();
    }
    // Only counts, so tests can check how many stop requests reached the runner.
    void stop() override { ++stops; }

    void answer(core::Result<sa::SyntheticGenerationResponse> response) {
        std::lock_guard lock(mutex_);
        response_ = std::move(response);
    }
    // Called by each generation before it answers.
    void when_generating(std::function<void()> on_generate) {
        std::lock_guard lock(mutex_);
        on_generate_ = std::move(on_generate);
    }
    void when_run(OnRun on_run) {
        std::lock_guard lock(mutex_);
        on_run_ = std::move(on_run);
    }
    std::vector<std::pair<std::string, std::string>> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::pair<std::int64_t, std::optional<std::string>>> runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }

    std::atomic<int> stops{0};

private:
    mutable std::mutex mutex_;
    // By default planning succeeds with automation 1, until a test calls answer.
    core::Result<sa::SyntheticGenerationResponse> response_ =
        sa::SyntheticGenerationResponse{.success = true, .automation_id = 1};
    OnRun on_run_;
    std::function<void()> on_generate_;
    std::vector<std::pair<std::string, std::string>> requests_;
    std::vector<std::pair<std::int64_t, std::optional<std::string>>> runs_;
};

class ChatBotTest : public ::testing::Test {
protected:
    ChatBotTest() {
        // value() throws if initialization fails, failing the test during construction.
        state->set_connection(configuration::database::initialize_database(dir.path()).value());
        // Tests pass the token "T" to the Telegram bot, so its sends go to this path and are
        // answered as accepted.
        chat_service.on("POST", "/botT/sendMessage", test_support::MockResponse::json(200, R"({"ok":true})"));
    }

    // Writes through the settings layer the bots read from; value() throws on failure, so a failed
    // write fails the test.
    void set(const std::string& key, const std::string& value) {
        settings::access::write_setting(*state, key, value).value();
    }
    void choose_claude() {
        set("api_choice", "claude");
        set("api_key_claude", "sk-test-key");
    }
    void exec(const std::string& sql) {
        state->db([&](SQLite::Database& db) { db.exec(sql); }).value();
    }
    // A Discord channel whose messages the service accepts.
    std::string open_channel(std::int64_t id) {
        // Each Discord channel needs its own accepting route, because the channel id is part of
        // the path.
        const auto channel = std::to_string(id);
        chat_service.on("POST", "/api/v10/channels/" + channel + "/messages",
                        test_support::MockResponse::json(200, R"({"id":"1"})"));
        return channel;
    }

    // The texts sent so far, in order, to a Telegram chat or a Discord channel.
    std::vector<std::string> sent_to(const std::string& chat) const {
        std::vector<std::string> texts;
        for (const auto& request : chat_service.requests()) {
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            if (body.contains("chat_id") && body["chat_id"].dump() == chat) texts.push_back(body["text"]);
            if (request.path() == "/api/v10/channels/" + chat + "/messages") texts.push_back(body["content"]);
        }
        return texts;
    }
    std::vector<std::string> sent_to(std::int64_t chat) const { return sent_to(std::to_string(chat)); }

    // Waits until `count` texts went to the chat; they are returned either way.
    template <class Chat>
    std::vector<std::string> wait_for_sent(const Chat& chat, std::size_t count) const {
        // After five seconds it returns whatever was sent, so the caller's equality check reports
        // the shortfall instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (sent_to(chat).size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return sent_to(chat);
    }

    // Waits until the chat's worker has finished its last message.
    template <class Busy>
    static void wait_until_idle(Busy busy) {
        // Gives up after five seconds; a caller that needs an idle chat then sees the effect in
        // its later expectations.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (busy() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // A process-wide counter, so the first call returns 7000001 and ids never repeat within one
    // test process. No test can meet a chat another test used.
    static std::int64_t fresh_chat() {
        static std::atomic<std::int64_t> next{7'000'000};
        return ++next;
    }

    test_support::TempDir dir;
    test_support::ScopedSecretStore<> secrets;
    test_support::MockHttpServer chat_service;
    // Declared after the server, so the server's base URL exists when the variables are set.
    test_support::ScopedEnv urls{{"VESTREL_TELEGRAM_URL", chat_service.base_url()},
                                 {"VESTREL_DISCORD_URL", chat_service.base_url()}};
    test_support::MockClaude model;
    std::shared_ptr<configuration::state::AppState> state = std::make_shared<configuration::state::AppState>();
    std::shared_ptr<core::AppHandle> events = std::make_shared<core::AppHandle>();
    std::shared_ptr<FakeTaskRuns> runs = std::make_shared<FakeTaskRuns>();
    // Declared last, so it is built from the shared pointers above and destroyed before them.
    engine::chat_bot::BotApp app{.store = state, .events = events, .runs = runs};
};

}  // namespace chat_bot_test
