#pragma once
// An application for command tests: its own event bus, managed state (with or
// without a database), runtime and registry of the real command table.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "answer_recorder.hpp"
#include "commands/app_context.hpp"
#include "commands/command_table.hpp"
#include "commands/registry.hpp"
#include "configuration/database.hpp"
#include "configuration/state.hpp"
#include "core/events.hpp"
#include "core/runtime.hpp"
#include "settings/access.hpp"

namespace commands_test {

struct TestApp {
    // No database: every store access fails.
    TestApp() = default;
    // A fresh database in `data_dir`.
    explicit TestApp(const std::filesystem::path& data_dir) {
        state.set_connection(configuration::database::initialize_database(data_dir).value());
    }

    // Calls a command as the page would and waits for its answer.
    Answer call(const std::string& name, const std::string& payload = "{}") {
        AnswerRecorder recorder;
        commands::Call c{name, commands::Payload::parse(payload).value(), recorder.channel()};
        if (!registry.dispatch(c)) return {false, commands::not_found_text(name)};
        return recorder.wait().value_or(Answer{false, "no answer"});
    }

    // Calls a command that must succeed and returns its answer's value (null
    // after a failure, which fails the test).
    nlohmann::json value(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        auto answer = call(name, args.dump());
        EXPECT_TRUE(answer.ok) << name << ": " << answer.text;
        return answer.ok ? nlohmann::json::parse(answer.text) : nlohmann::json();
    }

    // Writes one setting as the settings page would (credentials included).
    void set(const std::string& key, const std::string& value) {
        settings::access::write_setting(context, key, value).value();
    }
    // The Claude API with a key, as most model tests want it.
    void choose_claude() {
        set("api_choice", "claude");
        set("api_key_claude", "sk-test-key");
    }

    // Runs SQL on the database directly.
    void exec(const std::string& sql) {
        state.db([&](SQLite::Database& db) { db.exec(sql); }).value();
    }

    core::AppHandle events;
    configuration::state::AppState state;
    commands::AppContext context{events, state};
    core::Runtime runtime{2};
    commands::Registry registry{commands::command_table(), context, runtime};
};

}  // namespace commands_test
