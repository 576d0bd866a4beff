// The GET_RECORDS tool and the planning loop around the planner, on a fresh
// database and the loopback Claude service.

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "configuration/database.hpp"
#include "engine/script_generator/script_generator.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"
#include "repository/task_extracted_data_repository.hpp"
#include "support/mock_claude.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace sg = engine::script_generator;
using sg::ScriptGenerator;

// The text form needs the exact upper-case "GET_RECORDS:" prefix, after any leading whitespace,
// and at least a type or ids. A limit alone, a lower-case prefix or a missing colon give no call.
TEST(ParseToolCall, TextAndJsonForms) {
    struct Case {
        std::string reply;
        bool call;
        std::optional<std::string> type;
        std::optional<std::int32_t> limit;
        std::optional<std::vector<std::int64_t>> ids;
    };
    using Ids = std::vector<std::int64_t>;
    // In the text form an unreadable id or limit ("x", "many") is dropped alone, the rest stands,
    // and "+3" reads as 3. The JSON form needs "tool":"GET_RECORDS", ignores text after the object
    // and treats a null limit as absent, but a string limit rejects the whole call.
    const Case cases[] = {
        {"GET_RECORDS:type=contact,limit=10", true, "contact", 10, {}},
        {"  GET_RECORDS:type=\"contact\"\n", true, "contact", {}, {}},
        {"GET_RECORDS:ids=[5, 12, 18]", true, {}, {}, Ids{5, 12, 18}},
        {"GET_RECORDS:ids=5,12,18", true, {}, {}, Ids{5, 12, 18}},
        {"GET_RECORDS:ids=5", true, {}, {}, Ids{5}},
        {"GET_RECORDS:ids=5,x,7,type=lead,limit=+3", true, "lead", 3, Ids{5, 7}},
        {"GET_RECORDS:type=a,limit=many", true, "a", {}, {}},
        {"GET_RECORDS:limit=5", false, {}, {}, {}},
        {"get_records:type=x", false, {}, {}, {}},
        {"GET_RECORDS type=x", false, {}, {}, {}},
        {"", false, {}, {}, {}},
        {"1. Open the site", false, {}, {}, {}},
        {R"({"tool":"GET_RECORDS","record_type":"contact"})", true, "contact", {}, {}},
        {R"({"tool":"GET_RECORDS","record_ids":[3,4],"limit":null} thanks)", true, {}, {}, Ids{3, 4}},
        {R"({"record_type":"contact","note":"GET_RECORDS"})", false, {}, {}, {}},
        {R"({"tool":"GET_RECORDS","limit":"ten"})", false, {}, {}, {}},
    };
    // The ASSERT stops on a wrong call or no-call outcome, so the field checks only run on replies
    // that parsed.
    for (const auto& c : cases) {
        const auto call = ScriptGenerator::parse_tool_call(c.reply);
        ASSERT_EQ(call.has_value(), c.call) << c.reply;
        if (!call) continue;
        EXPECT_EQ(call->record_type, c.type) << c.reply;
        EXPECT_EQ(call->limit, c.limit) << c.reply;
        EXPECT_EQ(call->record_ids, c.ids) << c.reply;
    }
}

class StoredRecords : public testing::Test {
protected:
    void SetUp() override {
        // Each test opens a fresh database in its own temporary folder, then saves one automation
        // and one execution run so the records have a run to belong to.
        state.set_connection(configuration::database::initialize_database(dir / "data").value());
        // The run the records came from.
        ASSERT_TRUE(state.db([](SQLite::Database& db) -> core::Result<std::int64_t> {
            const auto id = TRY(repository::automation_repository::save_automation(db, "n", "o", "", "{}"));
            return repository::automation_execution_repository::create_execution_run(db, id, std::nullopt);
        }));
    }

    // `n` records of `type`, named "<type> 1" ... "<type> n"; the first has no source.
    void add(const std::string& type, int n) {
        std::vector<entity::task_extracted_data::ExtractedDataRecord> records;
        // Record i gets the data {"n": i}. Only the first record lacks a source_context, which
        // shows later as a missing "Source:" line.
        for (int i = 1; i <= n; ++i)
            records.push_back({.record_name = type + " " + std::to_string(i),
                               .record_type = type,
                               .source_context = i == 1 ? std::nullopt : std::optional<std::string>("page"),
                               .data = {{"n", i}}});
        auto inserted = state.db([&](SQLite::Database& db) {
            return repository::task_extracted_data_repository::insert_extracted_data_batch(db, 1, 1, records);
        });
        ASSERT_TRUE(inserted.has_value()) << inserted.error();
    }
    // Returns how many records one tool call fetched. On an error it records a test failure and
    // returns 0.
    std::size_t fetched(const sg::MemoryToolCall& call) {
        auto found = ScriptGenerator::execute_memory_tool_call(state, call);
        EXPECT_TRUE(found.has_value()) << found.error();
        return found ? found->size() : 0;
    }
    // Queues the planner's replies in order, then runs the whole planning loop for "Email my
    // leads" with Mail as the only installed app.
    core::Result<sg::GeneratedScript> plan(const std::vector<std::string>& replies) {
        claude.reply(replies);
        return ScriptGenerator::generate_script_from_prompt_with_memory(generator, state, "Email my leads",
                                                                        "", {"Mail"});
    }

    test_support::TempDir dir;
    configuration::state::AppState state;
    test_support::MockClaude claude;
    const ScriptGenerator generator{"sk-test", "claude"};
};

TEST_F(StoredRecords, LimitsOfOneCall) {
    add("lead", 80);
    struct Case {
        std::optional<std::int32_t> limit;
        std::size_t count;
    };
    // With 80 leads stored: no limit gives 20, a limit above 50 is capped at 50, and 0 gives none.
    // A negative limit falls back to 20, and 7 gives 7.
    for (const auto& c : {Case{{}, 20}, Case{80, 50}, Case{0, 0}, Case{-1, 20}, Case{7, 7}})
        EXPECT_EQ(fetched({.tool = "GET_RECORDS", .record_type = "lead", .limit = c.limit}), c.count)
            << c.limit.value_or(-99);
    // When both ids and a type are given, only the ids are used, so two records come back though
    // 80 leads match the type.
    EXPECT_EQ(
        fetched(
            {.tool = "GET_RECORDS", .record_type = "lead", .record_ids = std::vector<std::int64_t>{1, 2}}),
        2U)
        << "ids win over the type";
    std::vector<std::int64_t> many(70);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::int64_t>(i) + 1;
    // Ids 1 to 70 are asked for but only 50 come back, the same cap that a limit gets.
    EXPECT_EQ(fetched({.tool = "GET_RECORDS", .record_ids = many}), 50U);
    // A call with neither a type nor ids finds nothing rather than everything.
    EXPECT_EQ(fetched({.tool = "GET_RECORDS"}), 0U);
}

TEST_F(StoredRecords, Texts) {
    add("lead", 2);
    auto found =
        ScriptGenerator::execute_memory_tool_call(state, {.tool = "x", .record_type = "lead"}).value();
    // Sorting by id fixes the order, so the expected text does not depend on the order the tool
    // returns records in.
    std::ranges::sort(found, {}, &sg::TaskExtractedData::id);
    // Each record is a "### name (type)" heading, a "Source:" line only when it has a source, and
    // its data as JSON indented by two spaces. Each block ends with a blank line.
    EXPECT_EQ(ScriptGenerator::format_retrieved_records(found),
              "📋 RETRIEVED RECORDS:\n\n### lead 1 (lead)\nData: {\n  \"n\": 1\n}\n\n"
              "### lead 2 (lead)\nSource: page\nData: {\n  \"n\": 2\n}\n\n");
    EXPECT_EQ(ScriptGenerator::format_retrieved_records({}), "No records retrieved.");
    // format_memory_summary takes the recent records, the known types and the total count. With
    // nothing stored it gives the fixed fallback text.
    EXPECT_EQ(ScriptGenerator::format_memory_summary({}, {}, 0), "No stored data available.");
    // Entries are numbered from 1 and show their id. A record without a source context ends in "no
    // context".
    EXPECT_EQ(ScriptGenerator::format_memory_summary(
                  {{.id = 4, .record_name = "Ann", .record_type = "contact"}}, {"contact", "lead"}, 1),
              "📦 STORED DATA MEMORY (1 total records)\nAvailable types: contact, lead\n\nRecent records:\n"
              "  1. [ID:4] Ann (contact) - no context\n");
}

TEST_F(StoredRecords, SummaryShowsTheMostRecentHundred) {
    add("lead", 100);
    // With 100 records stored, the summary counts and lists all of them with no "showing" note.
    // The user message asks for a tool call first because stored data exists.
    ASSERT_TRUE(plan({"NAME: Mail Leads\n\n1. a\n2. b"}));
    auto asked = claude.asked().back();
    EXPECT_NE(asked.system.find("(100 total records)"), std::string::npos);
    EXPECT_EQ(asked.system.find("most recent 100"), std::string::npos);
    EXPECT_NE(asked.user.find("respond ONLY with a GET_RECORDS tool call first"), std::string::npos);

    // At 150 records the total still counts all of them, but the list stops at entry 100, and a
    // note points the planner to the tool for the rest.
    add("lead", 50);
    ASSERT_TRUE(plan({"NAME: Mail Leads\n\n1. a\n2. b"}));
    asked = claude.asked().back();
    EXPECT_NE(asked.system.find("(150 total records)"), std::string::npos);
    EXPECT_NE(asked.system.find(
                  "(Showing most recent 100 records - use GET_RECORDS tool to retrieve specific types)"),
              std::string::npos);
    EXPECT_NE(asked.system.find("  100. [ID:"), std::string::npos);
    EXPECT_EQ(asked.system.find("  101. [ID:"), std::string::npos);
}

TEST_F(StoredRecords, TwoToolCallsThenAForcedPlan) {
    add("lead", 3);
    // The planner asks for records three times. The first two calls are served, the third is not,
    // and the fourth reply gives the plan.
    auto result = plan({"GET_RECORDS:type=lead", "GET_RECORDS:ids=1,2", "GET_RECORDS:type=lead",
                        "NAME: Mail Leads\n\n1. Write to each lead\n2. Check the sent folder"});
    ASSERT_TRUE(result.has_value()) << result.error();
    // The script field stays "{}", while the name and steps come from the final reply.
    EXPECT_EQ(result->script, "{}");
    EXPECT_EQ(result->name, "Mail Leads");
    EXPECT_EQ(result->steps, "1. Write to each lead\n2. Check the sent folder");

    const auto asked = claude.asked();
    // There are four requests in all: the initial one, one after each of the two served calls, and
    // one after the refused third call.
    ASSERT_EQ(asked.size(), 4U);
    EXPECT_NE(
        asked[1].user.find("(You can make 1 more GET_RECORDS call(s) if needed, or provide your plan now)"),
        std::string::npos);
    // Once records have been retrieved, the system prompt switches to its retrieved-data form.
    EXPECT_NE(asked[1].system.find("RETRIEVED DATA IS PROVIDED BELOW"), std::string::npos);
    const std::string& second = asked[2].user;
    EXPECT_NE(second.find("(No more GET_RECORDS calls available - please provide your plan now)"),
              std::string::npos);
    // The second call asked for ids 1 and 2, which the type call had already fetched. Each lead
    // still appears once in the next message, so repeated records are merged.
    for (const auto* name : {"### lead 1 (lead)", "### lead 2 (lead)", "### lead 3 (lead)"}) {
        const auto at = second.find(name);
        EXPECT_NE(at, std::string::npos) << name;
        EXPECT_EQ(second.find(name, at + 1), std::string::npos) << name << " appears once";
    }
    // The third tool call is not served. The final request insists on a plan instead.
    EXPECT_NE(asked[3].user.find(
                  "⚠️ MAX TOOL CALLS REACHED - You MUST provide your plan now using the data above."),
              std::string::npos);
}

TEST_F(StoredRecords, ACallThatFindsNothingStillEndsWithAPlan) {
    add("lead", 1);
    // A call that matches no type still uses up a call: the message says "No records retrieved."
    // and offers one more, and the planner's next reply, a plan, ends the loop.
    auto result = plan({"GET_RECORDS:type=invoice", "NAME: Mail Leads\n\n1. a\n2. b"});
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->steps, "1. a\n2. b");
    const auto asked = claude.asked();
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_NE(asked[1].user.find("No records retrieved.\n\n(You can make 1 more GET_RECORDS call(s)"),
              std::string::npos);

    auto direct = plan({"DIRECT_RESPONSE\nNAME: Hi\n\nHello!"});
    ASSERT_TRUE(direct.has_value());
    // A direct answer is read as in the planner tests, with its text behind the "DIRECT_RESPONSE:"
    // marker.
    EXPECT_EQ(direct->steps, "DIRECT_RESPONSE:Hello!");
}

TEST_F(StoredRecords, EndlessToolCallsEndTheJob) {
    add("lead", 1);
    // When the planner keeps answering with a tool call, the job fails after 4 requests instead of
    // looping.
    auto result = plan({"GET_RECORDS:type=lead"});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(claude.request_count(), 4U);

    // A server error from the planner service makes the whole job fail.
    claude.fail(500);
    EXPECT_FALSE(plan({}).has_value());
}

}  // namespace
