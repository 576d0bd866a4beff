/*
 * Tests repositories for data attached to a run: extracted data records, run memory notes and
 * pending clarifications, plus JSON parsing of extracted records. The RunData fixture creates one
 * automation and one run in SetUp, so every write has valid parent ids. Batch insertion is checked
 * for compact stored JSON and for stopping at the first failed row while keeping the rows before
 * it.
 */
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"
#include "repository/clarification_repository.hpp"
#include "repository/run_memory_repository.hpp"
#include "repository/task_extracted_data_repository.hpp"
#include "support/test_database.hpp"

namespace {

namespace data_repo = repository::task_extracted_data_repository;
using entity::task_extracted_data::ExtractedDataRecord;
using nlohmann::json;

class RunData : public ::testing::Test {
protected:
    // Runs before each test and keeps both ids in fields for the records and notes the tests
    // write.
    void SetUp() override {
        automation_id = repository::automation_repository::save_automation(db(), "a", "o", "r", "{}").value();
        run_id = repository::automation_execution_repository::create_execution_run(db(), automation_id, std::nullopt)
                     .value();
    }
    SQLite::Database& db() { return store.db(); }
    // Builds a record with no source context and, unless data is given, an empty object as its
    // data.
    ExtractedDataRecord record(std::string name, std::string type, json data = json::object()) {
        return {std::move(name), std::move(type), std::nullopt, std::move(data)};
    }

    test_support::TestDatabase store;
    std::int64_t automation_id = 0, run_id = 0;
};

TEST_F(RunData, BatchStoresCompactJsonAndKeepsRowsBeforeAFailure) {
    auto ids = data_repo::insert_extracted_data_batch(
        db(), run_id, automation_id, {record("order", "invoice", json::parse(R"({"total": 12, "items": [1, 2]})"))});
    ASSERT_TRUE(ids.has_value()) << ids.error();
    auto stored = data_repo::get_records_by_ids(db(), *ids).value();
    ASSERT_EQ(stored.size(), 1u);
    // Data is stored as compact JSON with keys sorted, the order in which nlohmann::json objects
    // dump.
    EXPECT_EQ(stored[0].data, R"({"items":[1,2],"total":12})");

    // A trigger makes exactly the record named "bad" fail.
    db().exec("CREATE TRIGGER fail_second BEFORE INSERT ON task_extracted_data WHEN NEW.record_name = 'bad' "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto batch = data_repo::insert_extracted_data_batch(
        db(), run_id, automation_id, {record("kept", "t"), record("bad", "t"), record("never", "t")});
    ASSERT_FALSE(batch.has_value());
    EXPECT_EQ(batch.error(), "refused");
    auto summary = data_repo::get_memory_summary_for_planner(db()).value();
    // The total is 2: the first batch's record plus "kept". The failing batch returns the
    // trigger's message as its error, and "never" is not inserted.
    EXPECT_EQ(summary.total_records, 2) << "the record before the failure stays, the one after is not tried";
    EXPECT_EQ(summary.recent.size(), 2u);

    // An empty batch succeeds and returns no ids.
    EXPECT_TRUE(data_repo::insert_extracted_data_batch(db(), run_id, automation_id, {}).value().empty());
}

TEST_F(RunData, LookupsByIdAndType) {
    auto ids = data_repo::insert_extracted_data_batch(db(), run_id, automation_id,
                                                      {record("a", "contact"), record("b", "invoice"),
                                                       record("c", "contact")})
                   .value();
    // Sets the day of created_at from the id, so created_at rises with id and newest first means
    // highest id first.
    db().exec("UPDATE task_extracted_data SET created_at = '2026-01-0' || id || 'T00:00:00.000000+00:00'");

    EXPECT_TRUE(data_repo::get_records_by_ids(db(), {}).value().empty());
    // Unknown id 999 is skipped. The two found come back newest first, so c (id 3) precedes a (id
    // 1).
    auto by_ids = data_repo::get_records_by_ids(db(), {ids[0], ids[2], 999}).value();
    ASSERT_EQ(by_ids.size(), 2u);
    EXPECT_EQ(by_ids[0].record_name, "c") << "newest first";

    // Limit 1 with newest first leaves only c of the two contacts.
    auto contacts = data_repo::get_records_by_type_for_planner(db(), "contact", 1).value();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].record_name, "c");

    auto summary = data_repo::get_memory_summary_for_planner(db()).value();
    // Record types are distinct and sorted.
    EXPECT_EQ(summary.record_types, (std::vector<std::string>{"contact", "invoice"}));
}

TEST_F(RunData, EmptyMemorySummary) {
    auto summary = data_repo::get_memory_summary_for_planner(db()).value();
    EXPECT_EQ(summary.total_records, 0);
    EXPECT_TRUE(summary.record_types.empty());
    EXPECT_TRUE(summary.recent.empty());
}

TEST(ExtractedRecordJson, RequiredAndOptionalKeys) {
    using entity::task_extracted_data::extracted_data_record_from_json;
    // Unknown keys such as "extra" are ignored, and source_context is optional.
    auto without_context = extracted_data_record_from_json(
        json::parse(R"({"record_name":"n","record_type":"t","data":[1],"extra":true})"));
    ASSERT_TRUE(without_context.has_value()) << without_context.error();
    EXPECT_FALSE(without_context->source_context.has_value());
    // data is required, and the error names the missing field.
    auto without_data = extracted_data_record_from_json(json::parse(R"({"record_name":"n","record_type":"t"})"));
    ASSERT_FALSE(without_data.has_value());
    EXPECT_EQ(without_data.error(), "missing field `data`");
    // A response object also needs reasoning; the error reported here is for that key.
    auto response = entity::task_extracted_data::data_extraction_response_from_json(
        json::parse(R"({"has_useful_data":true,"records":[{"record_name":"n","record_type":"t","data":null}]})"));
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error(), "missing field `reasoning`");
}

TEST_F(RunData, MemoryNotesJoinOldestFirst) {
    namespace memory = repository::run_memory_repository;
    // With no notes the joined text is empty, not an error.
    EXPECT_EQ(memory::get_concatenated_oldest_first(db(), run_id).value(), "");
    ASSERT_TRUE(memory::insert_entry(db(), run_id, "first note"));
    ASSERT_TRUE(memory::insert_entry(db(), run_id, "second note"));
    // Notes are joined oldest first with "\n---\n" between them.
    EXPECT_EQ(memory::get_concatenated_oldest_first(db(), run_id).value(), "first note\n---\nsecond note");
}

TEST_F(RunData, ClarificationsAreListedOldestFirstFromAFreshTable) {
    namespace clar = repository::clarification_repository;
    // The first read succeeds with no rows before any clarification has been written.
    EXPECT_TRUE(clar::get_by_automation(db(), automation_id).value().empty()) << "the table is created on demand";
    db().exec("INSERT INTO pending_clarifications (automation_id, question, created_at) VALUES (" +
              std::to_string(automation_id) + ", 'Which folder?', '2026-01-02 10:00:00')");
    db().exec("INSERT INTO pending_clarifications (automation_id, question, answer, status, created_at, answered_at) "
              "VALUES (" + std::to_string(automation_id) +
              ", 'Which account?', 'work', 'answered', '2026-01-01 10:00:00', '2026-01-01 10:05:00')");
    auto entries = clar::get_by_automation(db(), automation_id).value();
    ASSERT_EQ(entries.size(), 2u);
    // Entries are listed oldest first by created_at, so the answered question inserted second (id
    // 2) comes first. ordered_json keeps the entity's key order for the exact-string comparison.
    nlohmann::ordered_json first = entries[0];
    EXPECT_EQ(first.dump(),
              R"({"id":2,"automation_id":)" + std::to_string(automation_id) +
                  R"(,"question":"Which account?","answer":"work","status":"answered",)"
                  R"("created_at":"2026-01-01 10:00:00","answered_at":"2026-01-01 10:05:00"})");
    nlohmann::ordered_json second = entries[1];
    EXPECT_EQ(second["answer"], nullptr);
    EXPECT_EQ(second["status"], "pending");
}

}  // namespace
