// The word-list classification, the reader of the model's reply and the
// record's JSON form.

#include "engine/remote_bridge/prompt_classification.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/remote_bridge/classifier_prompts.hpp"
#include "engine/remote_bridge/classify_with_heuristics.hpp"

namespace {

namespace rb = engine::remote_bridge;

// Pins the prompts' byte counts and the lack of a final newline, so any edit to their text,
// whitespace included, shows up here first.
TEST(ClassifierPrompts, HaveTheirExactLengths) {
    EXPECT_EQ(rb::kDesktopClassifierSystemPrompt.size(), 3032U);
    EXPECT_EQ(rb::kContinuationClassifierSystemPrompt.size(), 1871U);
    EXPECT_FALSE(rb::kDesktopClassifierSystemPrompt.ends_with('\n'));
    EXPECT_FALSE(rb::kContinuationClassifierSystemPrompt.ends_with('\n'));
}

// Each row is checked against the label and confidence of the first rule that applies. A greeting
// counts only below 30 bytes: 29 bytes give quick_reply, and one byte more gives new_task. A
// question counts only below 100 bytes. A leading space stops the greeting match, and "hi" matches
// inside "hide". The follow-up rules need both a last objective (an empty one counts) and fewer
// than 300,000 ms, so 299,999 continues and 300,000 starts a new task.
TEST(ClassifyWithHeuristics, FirstMatchingRuleDecides) {
    struct Case {
        std::string prompt;
        std::optional<std::string> last_objective;
        // Milliseconds since the last task; when absent, no follow-up rule can apply.
        std::optional<std::uint64_t> since_ms;
        std::string label;
        float confidence;
    };
    // Length is measured after lowering. "hi " plus nine Kelvin signs is 3 + 9×3 = 30 bytes typed
    // but 12 lowered, so it still counts as a greeting.
    const std::string greeting29 = "hello there my friend, good d";  // 29 bytes
    // Exactly 100 bytes ending in '?', which is too long for the question rule; its substr(1) has
    // 99 bytes and passes.
    const std::string question100 = std::string(99, 'w') + "?";
    const std::optional<std::string> last = "Open the report";
    const Case cases[] = {
        {greeting29, {}, {}, "quick_reply", 0.7F},
        {greeting29 + "a", {}, {}, "new_task", 0.5F},
        {"hide the window", {}, {}, "quick_reply", 0.7F},  // "hi" without a word boundary
        {"HELLO", {}, {}, "quick_reply", 0.7F},
        // Nine Kelvin signs (3 bytes each) lower to "k": 30 bytes typed, 12 lowered.
        {"hi \u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A", {}, {}, "quick_reply", 0.7F},
        {" hello", {}, {}, "new_task", 0.5F},
        {"?", {}, {}, "quick_reply", 0.6F},
        {question100, {}, {}, "new_task", 0.5F},
        {question100.substr(1), {}, {}, "quick_reply", 0.6F},
        {"can you fix that?", last, 1000, "quick_reply", 0.6F},  // rule 2 before the follow-up rules
        {"now export it", last, 299'999, "continue_task", 0.8F},
        {"now export it", last, 300'000, "new_task", 0.5F},
        {"now export it", {}, 1000, "new_task", 0.5F},
        {"now export it", last, {}, "new_task", 0.5F},
        {"now export", std::string(), 10, "continue_task", 0.8F},  // an empty objective still counts
        {"edit the summary", last, 10, "continue_task", 0.6F},     // "it" inside "edit"
        {"edit " + std::string(95, 'x'), last, 10, "new_task", 0.5F},
        {"book a flight", last, 10, "new_task", 0.5F},
    };
    // Confidence is compared with ==, which holds because the same float literals are expected.
    // Clarification is never set by these rules, and a reply is present exactly for quick_reply.
    for (const auto& c : cases) {
        const auto result = rb::classify_with_heuristics(c.prompt, c.last_objective, c.since_ms);
        EXPECT_EQ(result.classification, c.label) << c.prompt;
        EXPECT_EQ(result.confidence, c.confidence) << c.prompt;
        EXPECT_FALSE(result.clarification_question) << c.prompt;
        EXPECT_EQ(result.reply.has_value(), c.label == "quick_reply") << c.prompt;
    }
}

// Text before or after the object and code fences are ignored, and "reply" may be null. A reply
// with no '{', with no '}', or with '}' before '{' fails with its own message. Two objects in one
// reply fail to parse rather than one being picked. A missing confidence is named in the error,
// and a reply that is a number is rejected.
TEST(ExtractJsonAndParse, ReadsTheRecordOrSaysWhyNot) {
    struct Case {
        std::string reply;
        std::string label;  // empty: an error
        std::string error;  // the start of the error
    };
    const Case cases[] = {
        {R"({"classification":"new_task","confidence":0.9})", "new_task", ""},
        {"  \n{\"classification\":\"x\",\"confidence\":1}\n", "x", ""},
        {"Sure! Here it is: {\"classification\":\"quick_reply\",\"reply\":\"Hi\",\"confidence\":0.8} Done.",
         "quick_reply", ""},
        {"```json\n{\"classification\":\"continue_task\",\"reply\":null,\"confidence\":0.7}\n```",
         "continue_task", ""},
        {"no json at all", "", "No JSON object found"},
        {"{ never closed", "", "No closing brace found"},
        {"}{", "", "Invalid JSON boundaries"},
        {R"({"classification":"a","confidence":1} {"classification":"b","confidence":1})", "",
         "JSON parse error: "},
        {R"({"classification":"new_task"})", "", "JSON parse error: missing field `confidence`"},
        {R"({"classification":"new_task","reply":5,"confidence":1})", "", "JSON parse error: "},
    };
    for (const auto& c : cases) {
        const auto result = rb::extract_json_and_parse(c.reply);
        if (c.label.empty()) {
            ASSERT_FALSE(result.has_value()) << c.reply;
            // Only the start of the message is fixed, since the parser's detail follows the "JSON
            // parse error: " prefix.
            EXPECT_TRUE(result.error().starts_with(c.error)) << c.reply << " -> " << result.error();
        } else {
            // The streamed text is built only when the assertion fails, so error() is read only
            // when there is an error to read.
            ASSERT_TRUE(result.has_value()) << c.reply << " -> " << result.error();
            EXPECT_EQ(result->classification, c.label);
        }
    }
}

// ordered_json keeps the writer's key order, so the dump fixes both the order of the four keys and
// that the absent clarification is written as null. Confidence 0.7F must print as 0.7, not as the
// float's longer expansion; debug_form writes optionals as Some(...)/None.
TEST(PromptClassificationResult, WritesFourKeysAndShortFloats) {
    const rb::PromptClassificationResult result{
        .classification = "quick_reply", .reply = "Hi", .confidence = 0.7F};
    EXPECT_EQ(
        nlohmann::ordered_json(result).dump(),
        R"({"classification":"quick_reply","reply":"Hi","clarification_question":null,"confidence":0.7})");
    EXPECT_EQ(rb::debug_form(result),
              R"(PromptClassificationResult { classification: "quick_reply", reply: Some("Hi"), )"
              R"(clarification_question: None, confidence: 0.7 })");
}

}  // namespace
