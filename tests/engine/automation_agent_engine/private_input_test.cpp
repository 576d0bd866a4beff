// What a run stores once a password has been typed, through the places that
// write it (extracted data, events, the completion message, step rows, memory
// rows): the user's own words that merely share bytes with the password stay
// byte for byte, and no piece of 8 bytes or more of the password survives any
// cut the program makes through it, with a marker, without one, or keeping the
// tail.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "configuration/database.hpp"
#include "core/secret_mask.hpp"
#include "core/text_cut.hpp"
#include "core/typed_secrets.hpp"
#include "engine/action_parsing/command_text.hpp"
#include "engine/automation_agent_engine/step_history.hpp"
#include "repository/automation_repository.hpp"
#include "repository/run_memory_repository.hpp"
#include "repository/run_records.hpp"
#include "repository/task_extracted_data_repository.hpp"
#include "support/run_state_reset.hpp"
#include "support/temp_dir.hpp"
#include "support/test_run.hpp"

namespace engine::automation_agent_engine {
namespace {

using nlohmann::json;

class PrivateInput : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::reset_run_state();
        core::typed_secrets::forget_all();
        repository::run_records::forget_live_runs_for_tests();
        run.store.set_connection(configuration::database::initialize_database(dir.path()).value());
        automation_id = run.store
                            .db([&](SQLite::Database& db) {
                                return repository::automation_repository::save_automation(db, "Sign in",
                                                                                          "Sign in", "", "");
                            })
                            .value();
        run_id = repository::run_records::open_execution_run(run.store, automation_id, std::nullopt).value();
        run.events.listen_any(
            [this](const std::string&, const json& payload) { emitted.push_back(payload); });
    }
    void TearDown() override { core::typed_secrets::forget_all(); }

    // `text` written by every sink, each as stored (or emitted), in order:
    // a string and a key of extracted data, an event, the completion message,
    // a step row and a memory row.
    std::vector<std::string> stored_everywhere(const std::string& text) {
        const std::vector<entity::task_extracted_data::ExtractedDataRecord> records{
            {.record_name = "account",
             .record_type = "login",
             .source_context = std::nullopt,
             .data = json{{"value", text}, {text, "key"}}}};
        run.store.db_mut([&](SQLite::Database& db) {
            EXPECT_TRUE(repository::task_extracted_data_repository::insert_extracted_data_batch(
                db, run_id, automation_id, records));
            EXPECT_TRUE(repository::run_memory_repository::insert_entry(db, run_id, text));
        });
        run.events.emit("automation_step", json{{"explanation", text}});
        EXPECT_TRUE(repository::run_records::store_completion_message(run.store, run_id, text));
        EXPECT_TRUE(
            repository::run_records::record_action_step(run.store, run_id, ++step, text, std::nullopt));

        const auto last = [&](const std::string& sql) {
            return run.store
                .db([&](SQLite::Database& db) {
                    SQLite::Statement query(db, sql);
                    std::string value;
                    while (query.executeStep()) value = query.getColumn(0).getString();
                    return value;
                })
                .value();
        };
        const auto data = json::parse(last("SELECT data FROM task_extracted_data ORDER BY id"));
        std::string key;
        for (const auto& [name, value] : data.items())
            if (name != "value") key = name;
        return {data.at("value").get<std::string>(),
                key,
                emitted.back().at("explanation").get<std::string>(),
                last("SELECT completion_message FROM automation_execution_runs"),
                last("SELECT explanation FROM automation_execution_steps ORDER BY id"),
                last("SELECT content FROM automation_run_memory_log ORDER BY id")};
    }

    test_support::TempDir dir;
    test_support::TestRun run;
    std::int64_t automation_id = 0, run_id = 0;
    std::int32_t step = 0;
    std::vector<json> emitted;
};

struct Password {
    std::string password;
    std::vector<std::string> user_data;  // each beginning or ending as the password does
};

const Password kPasswords[] = {
    {"johnsmith!2024",
     {"johnsmith@example.com", "johnsmith", "Logged in as johnsmith", "/home/johnsmith/notes",
      "Signed in as johnsmith; the invoice is saved."}},
    {"Sunflower#2024", {"Sunflower Farm Ltd", "Sunflower"}},
    {"2026Qz!jngopac.work", {"jngopac.work", "mail jngopac.work", "jngopac.work@example.com"}},
};

TEST_F(PrivateInput, TheUsersWordsThatShareBytesWithAPasswordAreStoredAsTheyAre) {
    for (const auto& [password, user_data] : kPasswords) {
        core::typed_secrets::remember(std::span(&password, 1));
        for (const auto& text : user_data)
            EXPECT_EQ(stored_everywhere(text), std::vector<std::string>(6, text)) << password << ": " << text;
        core::typed_secrets::forget_all();
    }
}

// A short password is masked where it stands alone: letters and digits of any
// script go on its word, punctuation of any script parts it from the next.
TEST_F(PrivateInput, AShortPasswordIsMaskedOnlyWhereItStandsAlone) {
    const struct {
        std::string password, text, shown;
    } cases[] = {
        {"janedoe", "janedoe2@example.com", "janedoe2@example.com"},
        {"janedoe", "mail 2janedoe", "mail 2janedoe"},
        {"1234", "PIN1234 and 1234th", "PIN1234 and 1234th"},
        {"janedoe", "janedoe\u00e9 and \u0436janedoe", "janedoe\u00e9 and \u0436janedoe"},
        {"1234", "\u03b11234 and 1234\u0663", "\u03b11234 and 1234\u0663"},
        {"janedoe", "user janedoe: signed in", "user [secure text, 7 chars]: signed in"},
        {"1234", "PIN\u300c1234\u300d", "PIN\u300c[secure text, 4 chars]\u300d"},
        {"janedoe", "\u00abjanedoe\u00bb, janedoe\u3001ok", "\u00ab[secure text, 7 chars]\u00bb, [secure text, 7 chars]\u3001ok"},
        {"1234", "PIN 1234\u3002", "PIN [secure text, 4 chars]\u3002"},
    };
    for (const auto& c : cases) {
        core::typed_secrets::remember(std::span(&c.password, 1));
        EXPECT_EQ(stored_everywhere(c.text), std::vector<std::string>(6, c.shown)) << c.password << ": " << c.text;
        core::typed_secrets::forget_all();
    }
}

// Whether `text` holds kPieceBytes or more bytes of `password` in a row.
bool holds_a_piece(std::string_view text, const std::string& password) {
    for (std::size_t at = 0; at + core::kPieceBytes <= password.size(); ++at)
        if (text.find(password.substr(at, core::kPieceBytes)) != std::string_view::npos) return true;
    return false;
}

TEST_F(PrivateInput, EveryCutThroughAPasswordLeavesNoPieceOfIt) {
    for (const auto& [password, user_data] : kPasswords) {
        SCOPED_TRACE(password);
        const std::size_t half = password.size() / 2;
        const auto around = [&](std::size_t before, std::size_t after) {
            return std::string(before, 'b') + password + std::string(after, 'a');
        };
        // Cuts made before the password was typed, with the markers they write:
        // what stores them later reads the marker as a cut.
        std::vector<std::string> cut_before = {
            condense_result_for_history(around(400 - half, 200)),
            core::text_cut::echo(around(core::text_cut::kEchoBytes - half, 10)),
            "..." + core::text_cut::tail_bytes(around(10, 500 - half), 500),
            core::text_cut::with_middle_dropped(around(10, 0).substr(0, 10 + half), 90,
                                                password.substr(half) + "tail"),
        };
        core::typed_secrets::remember(std::span(&password, 1));
        // Cuts without a marker, made once it is known: the terminal command's
        // label, the default reasoning, a plain head.
        const std::vector<std::string> cut_after = {
            success_label(types::AgentAction{
                .action_type = types::ActionType::TerminalRun,
                .parameters = std::map<std::string, std::string>{{"command", around(50 - half, 10)}}}),
            action_parsing::default_reasoning(around(50 - half, 10)),
            core::text_cut::head_bytes(around(30 - half, 10), 30),
        };
        for (const auto& cut : {cut_before, cut_after})
            for (const auto& text : cut)
                for (const auto& stored : stored_everywhere(text))
                    EXPECT_FALSE(holds_a_piece(stored, password)) << text << "\n -> " << stored;
        core::typed_secrets::forget_all();
    }
}

}  // namespace
}  // namespace engine::automation_agent_engine
