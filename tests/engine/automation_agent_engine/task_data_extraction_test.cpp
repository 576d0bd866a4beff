// Keeping the data a run collected: the memory threshold, the reply reader and
// the rows stored, against a loopback model and a real store.
#include "engine/automation_agent_engine/task_data_extraction.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <span>
#include <vector>

#include "configuration/database.hpp"
#include "core/secret_mask.hpp"
#include "core/typed_secrets.hpp"
#include "repository/automation_repository.hpp"
#include "repository/run_records.hpp"
#include "support/mock_claude.hpp"
#include "support/run_state_reset.hpp"
#include "support/secret_number_cases.hpp"
#include "support/temp_dir.hpp"
#include "support/test_run.hpp"

namespace {

using namespace engine::automation_agent_engine;
namespace selection = engine::llm_providers::provider_selection;

// Canned model reply with two records. The first record's data is an object and the second's is an
// array, so the tests show both JSON shapes are stored as compact JSON text.
constexpr std::string_view kUseful = R"({"has_useful_data": true, "reasoning": "two prices",
  "records": [{"record_name": "Desk A", "record_type": "product", "source_context": "shop", "data": {"price": "$429"}},
              {"record_name": "Desk B", "record_type": "product", "source_context": "shop", "data": ["a", "b"]}]})";

// A reply is accepted bare or inside a json or plain code fence, even with whitespace around the
// fence. A reply without "reasoning" is rejected just like prose that is not JSON.
TEST(ExtractionReply, ReadsTheAnswerWithOrWithoutAFence) {
    const struct {
        std::string name;
        std::string reply;
        bool reads;
    } cases[] = {
        {"bare", std::string(kUseful), true},
        {"json fence", "```json\n" + std::string(kUseful) + "\n```", true},
        {"plain fence", "  ```\n" + std::string(kUseful) + "\n```  ", true},
        {"no reasoning", R"({"has_useful_data": false, "records": []})", false},
        {"prose", "Here is the data you asked for.", false},
    };
    for (const auto& c : cases) {
        auto read = read_extraction_reply(c.reply);
        EXPECT_EQ(read.has_value(), c.reads) << c.name;
        if (!read) {
            // Every rejection, including valid JSON that lacks a required field, is reported with
            // the same "JSON parse error: " prefix.
            EXPECT_TRUE(read.error().starts_with("JSON parse error: ")) << read.error();
        }
    }
}

TEST(ExtractionPrompt, CarriesTheRunsContextUnderItsHeadings) {
    // The arguments are the objective, the memory bank and the recent actions, in that order. The
    // expected block below shows each one placed under its own heading, with a blank line between
    // sections.
    const auto prompt = extraction_prompt("Find desks", "Desk A $429", "1. CLICK:3 - open");
    EXPECT_TRUE(prompt.starts_with("You are analyzing the results of a completed automation task"));
    EXPECT_NE(prompt.find("# YOUR CONTEXT\n**Objective**: Find desks\n\n**Memory Bank**:\nDesk A $429\n\n"
                          "**Recent Actions** (most recent first):\n1. CLICK:3 - open\n\n# INSTRUCTIONS\n"),
              std::string::npos);
    EXPECT_TRUE(prompt.ends_with("4. Output ONLY the JSON response - no additional text"));
}

class TaskDataExtraction : public ::testing::Test {
protected:
    // Each test starts from cleared global run state and a fresh database in its own temporary
    // directory. The connection must be set before the first db() call, because saving the
    // automation and opening the run both go through the store.
    void SetUp() override {
        test_support::reset_run_state();
        repository::run_records::forget_live_runs_for_tests();
        run.store.set_connection(configuration::database::initialize_database(dir.path()).value());
        automation_id = run.store
                            .db([&](SQLite::Database& db) {
                                return repository::automation_repository::save_automation(db, "Desks", "Find desks",
                                                                                           "", "");
                            })
                            .value();
        // The run is opened without a parent, so the rows stored later belong to this automation
        // and run.
        run_id = repository::run_records::open_execution_run(run.store, automation_id, std::nullopt).value();
    }

    // Fixes every input except the memory, so each test varies only the text the length threshold
    // and the prompt depend on.
    core::Result<std::vector<std::int64_t>> extract(std::string_view memory) {
        return extract_and_store_task_data(run.context, {.objective = "Find desks",
                                                         .memory = memory,
                                                         .recent_actions = "No actions recorded",
                                                         .access = {.credential = "key-1"},
                                                         .execution_run_id = run_id,
                                                         .automation_id = automation_id});
    }
    // Returns each stored row as its record name, a space and its data text, in insertion order.
    // An empty result means nothing was stored.
    std::vector<std::string> stored() {
        return run.store
            .db([&](SQLite::Database& db) {
                std::vector<std::string> rows;
                SQLite::Statement query(db, "SELECT record_name || ' ' || data FROM task_extracted_data ORDER BY id");
                while (query.executeStep()) rows.push_back(query.getColumn(0).getString());
                return rows;
            })
            .value();
    }

    // The directory is declared before the run, so it is destroyed after the run and its database
    // connection.
    test_support::TempDir dir;
    test_support::TestRun run;
    // Loopback model: replies are queued with reply() or a failure with fail(), and requests are
    // counted and kept for inspection.
    test_support::MockClaude claude;
    std::int64_t automation_id = 0;
    std::int64_t run_id = 0;
};

TEST_F(TaskDataExtraction, TwentyBytesOfMemoryAreWorthAsking) {
    claude.reply({std::string(kUseful)});
    // With 19 bytes of memory the queued reply is left unused: the call succeeds with no ids and
    // sends no request.
    auto skipped = extract(std::string(19, 'm'));
    ASSERT_TRUE(skipped.has_value());
    EXPECT_TRUE(skipped->empty());
    EXPECT_EQ(claude.request_count(), 0u);

    // At exactly 20 bytes the model is asked, and the queued reply yields one stored row per
    // record.
    auto ids = extract(std::string(20, 'm'));
    ASSERT_TRUE(ids.has_value()) << ids.error();
    EXPECT_EQ(ids->size(), 2u);
    // The data is stored as compact JSON: {"price": "$429"} in the reply becomes {"price":"$429"}.
    EXPECT_EQ(stored(), (std::vector<std::string>{R"(Desk A {"price":"$429"})", R"(Desk B ["a","b"])"}));
    const auto asked = claude.asked().at(0);
    // The extraction request uses a 2000-token limit and no system prompt.
    EXPECT_EQ(asked.max_tokens, 2000);
    EXPECT_TRUE(asked.system.empty());
}

// A password typed in the run may come back in the data the model extracts:
// its names, its context and any string of its JSON (under any key, "id" and
// "date" too, and the keys themselves) are stored masked; the JSON still
// parses, with its numbers and flags as they were, and keys that differ only
// inside a secret stay two keys.
TEST_F(TaskDataExtraction, ATypedSecretIsStoredMaskedInEveryText) {
    // The two secrets differ only in their last digit, so they mask to text of the same length.
    const std::vector<std::string> secrets{"Pw-data-7731", "Pw-data-7732"};
    const std::string& secret = secrets[0];
    core::typed_secrets::remember(secrets);
    const nlohmann::json data = {{"id", secret},
                                 {"date", "signed in with " + secret},
                                 {secret, 42},
                                 {"user " + secrets[0], 1},
                                 {"user " + secrets[1], 2},
                                 {"nested", {{"list", {secret, 1.5, true, nullptr}}, {"ok", false}}}};
    const nlohmann::json reply = {
        {"has_useful_data", true},
        {"reasoning", "the account"},
        {"records",
         {{{"record_name", "Account " + secret}, {"record_type", "account"}, {"source_context", "typed " + secret},
           {"data", data}}}}};
    claude.reply({reply.dump()});
    // The memory is over 20 bytes, so the model is asked. The truthiness check only requires
    // success.
    ASSERT_TRUE(extract("a memory long enough to ask about"));

    const auto row = run.store
                         .db([&](SQLite::Database& db) {
                             SQLite::Statement query(
                                 db, "SELECT record_name, record_type, source_context, data FROM task_extracted_data");
                             // Exactly one row is expected, because the reply has one record. The
                             // four columns are read in the order selected.
                             EXPECT_TRUE(query.executeStep());
                             std::vector<std::string> columns;
                             for (int i = 0; i < 4; ++i) columns.push_back(query.getColumn(i).getString());
                             return columns;
                         })
                         .value();
    // The mask depends only on the secret's length, here 12.
    const std::string mask = core::secure_text_mask(secret.size());
    EXPECT_EQ(row[0], "Account " + mask);
    EXPECT_EQ(row[1], "account");
    EXPECT_EQ(row[2], "typed " + mask);
    const auto stored_data = nlohmann::json::parse(row[3]);
    // Both "user" keys would mask to the same text. The expected data keeps the second as its own
    // member, marked #2, instead of merging it into the first; numbers, booleans and null are
    // unchanged.
    EXPECT_EQ(stored_data,
              (nlohmann::json{{"id", mask},
                              {"date", "signed in with " + mask},
                              {mask, 42},
                              {"user " + mask, 1},
                              {"user [secure text, 12 chars #2]", 2},
                              {"nested", {{"list", {mask, 1.5, true, nullptr}}, {"ok", false}}}}));
}

// A secret of digits may come back as a JSON number: a number whose digits are
// a secret (by the rules for a string: a short one standing alone, a long one
// anywhere) is stored as the mask's string; every other number keeps its type
// and value.
TEST_F(TaskDataExtraction, ASecretWrittenAsANumberIsStoredMasked) {
    // The 12-digit secret is long enough to be masked wherever it appears. The 4-digit one is
    // masked only when it is a whole value.
    const std::vector<std::string> secrets{"850453713335", "4821"};
    core::typed_secrets::remember(secrets);
    const nlohmann::json data = {{"pin_number", 850453713335},
                                 {"pin_text", "850453713335"},
                                 {"pins", {7, 850453713335}},
                                 {"reference", 98504537133351},
                                 {"short_pin", 4821},
                                 {"order", 148210},
                                 {"price", 429.5},
                                 {"count", 3}};
    const nlohmann::json reply = {
        {"has_useful_data", true},
        {"reasoning", "the account"},
        {"records",
         {{{"record_name", "PIN"}, {"record_type", "account"}, {"source_context", "form"}, {"data", data}}}}};
    claude.reply({reply.dump()});
    ASSERT_TRUE(extract("a memory long enough to ask about"));

    const std::string pin = core::secure_text_mask(12);
    // The keys are listed sorted, matching the key order of the stored dump, because
    // nlohmann::json objects sort their keys.
    const nlohmann::json shown = {{"count", 3},
                                  {"order", 148210},
                                  {"pin_number", pin},
                                  {"pin_text", pin},
                                  {"pins", {7, pin}},
                                  {"price", 429.5},
                                  {"reference", "9" + pin + "1"},
                                  {"short_pin", core::secure_text_mask(4)}};
    EXPECT_EQ(stored(), std::vector<std::string>{"PIN " + shown.dump()});
    core::typed_secrets::forget_all();
}

// A number is masked by its text as written: the parser turns one past a 64-bit
// integer into a double, whose digits no longer spell the secret.
TEST_F(TaskDataExtraction, ANumberIsMaskedByItsTextAsWritten) {
    // Each case remembers one secret and writes it in its own textual form next to an ordinary
    // number. The comparison is against the stored text, not the parsed value.
    for (const auto& c : test_support::secret_number_cases()) {
        SCOPED_TRACE(c.name);
        core::typed_secrets::remember(std::span(&c.secret, 1));
        // Braces are doubled because fmt::format treats single braces as placeholders.
        claude.reply({fmt::format(R"({{"has_useful_data": true, "reasoning": "r", "records": [{{"record_name": "PIN",
            "record_type": "account", "source_context": "form", "data": {{"pin": {}, "other": {}}}}}]}})",
                                  c.written, test_support::kOrdinaryNumber)});
        // Rows accumulate across cases within this test, so each case checks only the row it
        // added, at the previous row count.
        const auto before = stored().size();
        ASSERT_TRUE(extract("a memory long enough to ask about"));
        EXPECT_EQ(stored().at(before), fmt::format(R"(PIN {{"other":{},"pin":{}}})",
                                                   test_support::kOrdinaryNumberStored, c.stored));
        core::typed_secrets::forget_all();
    }
}

// A reply that is useful but has no records, or has records but is not useful, is an empty
// success. A reply missing "reasoning" fails.
TEST_F(TaskDataExtraction, NothingUsefulAndFailuresStoreNothing) {
    const struct {
        std::string name;
        std::string reply;
        std::string error;  // empty: an empty success
    } cases[] = {
        {"useful but no records", R"({"has_useful_data": true, "reasoning": "r", "records": []})", ""},
        {"records but not useful",
         R"({"has_useful_data": false, "reasoning": "r", "records": [{"record_name": "x", "record_type": "t", "source_context": "s", "data": {}}]})",
         ""},
        {"no reasoning", R"({"has_useful_data": true, "records": []})", "JSON parse error: "},
    };
    for (const auto& c : cases) {
        claude.reply({c.reply});
        auto outcome = extract("a memory long enough to ask about");
        if (c.error.empty()) {
            ASSERT_TRUE(outcome.has_value()) << c.name << ": " << outcome.error();
            EXPECT_TRUE(outcome->empty()) << c.name;
        } else {
            ASSERT_FALSE(outcome.has_value()) << c.name;
            EXPECT_TRUE(outcome.error().starts_with(c.error)) << outcome.error();
        }
    }
    // A model failure with status 400 surfaces as an error prefixed "LLM error: ", not as an empty
    // success.
    claude.fail(400);
    auto failed = extract("a memory long enough to ask about");
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().starts_with("LLM error: ")) << failed.error();
    // Neither the empty successes nor the failures left any row behind.
    EXPECT_TRUE(stored().empty());
}

}  // namespace
