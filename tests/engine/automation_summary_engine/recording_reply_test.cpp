// Reading the model's answer to a recording, the digest's hint lines and cut,
// and the prompts' fixed headings and quoted lines.

#include <gtest/gtest.h>

#include "engine/automation_summary_engine/digest.hpp"
#include "engine/automation_summary_engine/prompts.hpp"
#include "engine/automation_summary_engine/reply.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace {

namespace summary = engine::automation_summary_engine;

// Parses the model's reply to a recording into a script and suggested questions, builds the digest
// of activity samples sent to the model, and checks the fixed lines of the two recording prompts
// against a golden file. A reply is reduced to its JSON, the suggested_questions key is taken out
// of the script, and the script is stored with its object keys sorted. The failing replies below
// each give an error beginning with LLM returned invalid JSON.
TEST(RecordingReply, ScriptAndQuestions) {
    struct Case {
        const char* what;
        const char* reply;
        const char* script;  // empty: the reply fails
        std::vector<std::string> questions;
    };
    // Only string entries of suggested_questions are kept, so 2 is dropped. Text and a code fence
    // around an object are stripped away, and a questions value that is not a list is only
    // removed, which leaves an empty object.
    const Case cases[] = {
        {"keys sorted, questions removed",
         R"({"steps":[{"step_number":1,"app_name":"A","action":"x"}],"name":"n","suggested_questions":["Q1?",2,"Q2?"]})",
         R"({"name":"n","steps":[{"action":"x","app_name":"A","step_number":1}]})", {"Q1?", "Q2?"}},
        {"text around the object", "Sure:\n```json\n{\"b\":1,\"a\":{\"d\":[],\"c\":null}}\n```\nDone.",
         R"({"a":{"c":null,"d":[]},"b":1})", {}},
        {"an array is stored as it is", R"([{"z":1,"a":2}])", R"([{"a":2,"z":1}])", {}},
        {"questions that are no list", R"({"suggested_questions":"Q?"})", "{}", {}},
        {"\"}\" before \"{\"", "} not json {", "", {}},
        {"no braces at all", "no json here", "", {}},
        {"a cut that does not parse", "x {\"a\": } y", "", {}},
    };
    for (const Case& c : cases) {
        const auto read = summary::read_recording_reply(c.reply);
        if (*c.script == '\0') {
            ASSERT_FALSE(read) << c.what;
            EXPECT_TRUE(read.error().starts_with("LLM returned invalid JSON: ")) << c.what << ": " << read.error();
            continue;
        }
        ASSERT_TRUE(read) << c.what << ": " << read.error();
        EXPECT_EQ(read->script, c.script) << c.what;
        EXPECT_EQ(read->questions, c.questions) << c.what;
    }
    EXPECT_EQ(summary::count_generalization_markers("CONTACT_NAME and HEADLINE_1, HEADLINE_2"), 4u);
}

TEST(RecordingDigest, HintLinesFollowTheObjectivesWords) {
    // Hint lines come out in a fixed order, each ending in a newline, and an objective that
    // matches none gives an empty string.
    EXPECT_EQ(summary::generalization_hints("Read the news and BUY a book"),
              "**Content Reading Automation Detected**: Generalize article titles, headlines, and content text.\n"
              "**Shopping Automation Detected**: Generalize product names, prices, and specific item details.\n");
    EXPECT_EQ(summary::generalization_hints("Search emails"),
              "**Email Automation Detected**: Generalize recipient addresses, subject lines, and message content.\n"
              "**Search Automation Detected**: Generalize search terms unless they're core to the objective.\n");
    EXPECT_EQ(summary::generalization_hints("Open the calendar"), "");
}

TEST(RecordingDigest, SamplesWithTimesActionsAndCutScreenText) {
    using entity::activity_item::ActivityItem;
    // 499 x plus the two-byte é make 501 bytes, and a cut at 500 would split é. So only the 499 x
    // are kept, followed by the truncated marker, while the 500 y of the fourth sample fit whole.
    const std::string long_tree = std::string(499, 'x') + "é";  // byte 500 falls inside "é"
    std::vector<ActivityItem> samples(7);
    for (auto& s : samples) {
        s.timestamp = "2026-05-06T10:00:00+02:00";
        s.window_title = "W";
        s.window_app_name = "A";
        // A lone slash counts as no detected actions, so samples that keep it show no Actions
        // part.
        s.detected_actions = "/";
    }
    samples[0].element_tree_dump = long_tree;
    // An unparseable timestamp drops the Time and App heading and leaves only the window line.
    samples[1].timestamp = "not a time";
    // Actions are split at line ends, trimmed, and blank lines are skipped, giving one and two.
    // The whitespace-only actions of sample five keep the Actions heading with no items.
    samples[2].detected_actions = "  one \r\n\n two\n";
    samples[3].window_app_name = "B";
    samples[3].element_tree_dump = std::string(500, 'y');
    samples[4].detected_actions = "\n \n";
    const entity::automation::Automation automation{.name = "N", .objective = "Plan"};
    const std::string digest = summary::prepare_activity_logs_for_llm(samples, automation);
    // Only the raw logs part is compared. Each time shows as 10:00:00, the clock time written in
    // the timestamp.
    const auto raw = digest.substr(digest.find("## Raw Activity Logs:"));
    EXPECT_EQ(raw,
              "## Raw Activity Logs:\n\n"
              "### Time: 10:00:00 | App: A\nWindow: W\nScreen Content (sample):\n```\n" +
                  std::string(499, 'x') + "\n... [truncated] ...\n```\n\n"
                  "Window: W\n\n"
                  "### Time: 10:00:00 | App: A\nWindow: W\nActions:\n- one\n- two\n\n"
                  "### Time: 10:00:00 | App: B\nWindow: W\nScreen Content (sample):\n```\n" +
                  std::string(500, 'y') + "\n```\n\n"
                  "### Time: 10:00:00 | App: A\nWindow: W\nActions:\nScreen Content (sample):\n```\n\n```\n\n"
                  "### Time: 10:00:00 | App: A\nWindow: W\nScreen Content (sample):\n```\n\n```\n\n"
                  "### Time: 10:00:00 | App: A\nWindow: W\n\n");
}

// The headings and the lines the prompts quote are fixed; the prose around them is ours.
TEST(RecordingPrompts, HeadingsAndQuotedLinesMatchTheGoldenFile) {
    // Keeps every line of each prompt that starts with #, holds a double quote or ends with a
    // colon, and closes each prompt's lines with ----. A last line without a newline ends at the
    // end of the prompt.
    std::string fixed;
    for (const auto prompt : {summary::recording_analysis_prompt(), summary::description_prompt()}) {
        std::size_t start = 0;
        while (start < prompt.size()) {
            auto end = prompt.find('\n', start);
            if (end == std::string_view::npos) end = prompt.size();
            const auto line = prompt.substr(start, end - start);
            if (line.starts_with("#") || line.find('"') != std::string_view::npos || line.ends_with(":"))
                fixed += std::string(line) + "\n";
            start = end + 1;
        }
        fixed += "----\n";
    }
    EXPECT_EQ(fixed, test_support::read_file(test_support::suite_dir("engine") / "automation_summary_engine" / "prompt_lines.txt"));
}

}  // namespace
