// Word-processor commands: constant scripts with every value as an argument,
// the checks before anything runs, actions from their keys and chains.
#include <gtest/gtest.h>

#include "app_commands/script_arguments.hpp"
#include "engine/action_parsing/name_table.hpp"
#include "engine/action_parsing/word_commands.hpp"
#include "engine/app_commands/word_macos/word_command_runner.hpp"
#include "engine/app_commands/word_macos/word_params.hpp"
#include "support/script_recorder.hpp"

namespace {

using namespace engine::app_commands::word_macos;
using Strings = std::vector<std::string>;

// These names are listed among the Word commands, yet execute_word_command answers them as unknown
// without running a script, as the first test checks.
const Strings kUnscripted = {"WORD_SET_CURSOR",          "WORD_INSERT_HEADING", "WORD_SELECT_TABLE",
                             "WORD_GOTO_START",          "WORD_GOTO_END",       "WORD_INSERT_AT_START",
                             "WORD_INSERT_AT_END",       "WORD_INSERT_AFTER",   "WORD_INSERT_BEFORE",
                             "WORD_GET_SELECTION_FORMAT"};

bool unscripted(const std::string& command) {
    return std::find(kUnscripted.begin(), kUnscripted.end(), command) != kUnscripted.end();
}

// Returns two texts for the two-text commands, two whole numbers for a table, a number for font
// size and paragraph, and one text otherwise, each passing its command's checks.
Strings sample_parameters(const std::string& command) {
    if (command == "WORD_FIND_REPLACE" || command == "WORD_SELECT_BETWEEN") return {"a", "b"};
    if (command == "WORD_INSERT_TABLE") return {"2", "3"};
    if (command == "WORD_SET_FONT_SIZE" || command == "WORD_SELECT_PARAGRAPH") return {"12"};
    return {"text"};
}

// Every scripted command runs exactly one script, with no summary call as in the spreadsheet
// executor, and reads every argument it is given and no more.
TEST(WordCommand, EveryScriptReadsExactlyTheArgumentsItIsGiven) {
    test_support::ScriptRecorder scripts;
    for (auto entry : engine::action_parsing::WORD_COMMAND_NAMES) {
        const std::string command(engine::action_parsing::command_name(entry));
        scripts.calls.clear();
        const auto output = execute_word_command(scripts, command, sample_parameters(command));
        // Unscripted names must fail before reaching the script layer, leaving no call.
        if (unscripted(command)) {
            EXPECT_EQ(output.error(), "Unknown Word command: " + command);
            EXPECT_TRUE(scripts.calls.empty());
            continue;
        }
        ASSERT_TRUE(output.has_value()) << command << ": " << output.error();
        ASSERT_EQ(scripts.calls.size(), 1u);
        const auto& call = scripts.calls[0];
        EXPECT_EQ(office_test::highest_argument(call.script), static_cast<int>(call.arguments.size()))
            << command;
        EXPECT_TRUE(call.script.starts_with("\non run argv\n    tell application \"Microsoft Word\"\n"))
            << command;
    }
}

TEST(WordCommand, HostileValuesArriveAsArgumentsAndNeverChangeTheScript) {
    // Each value under test must leave the script identical to the "plain" run.
    const std::pair<std::string, Strings> cases[] = {
        {"WORD_OPEN", {"?"}},
        {"WORD_INSERT_TEXT", {"?"}},
        {"WORD_SET_FONT", {"?"}},
        {"WORD_SELECT_TEXT", {"?"}},
        {"WORD_MOVE_AFTER_TEXT", {"?"}},
        {"WORD_FIND_REPLACE", {"?", "b"}},
        {"WORD_FIND_REPLACE", {"a", "?"}},
        {"WORD_SELECT_BETWEEN", {"?", "b"}},
        {"WORD_SELECT_BETWEEN", {"a", "?"}},
        {"WORD_ALIGN", {"?"}},
    };
    test_support::ScriptRecorder scripts;
    for (const auto& [command, parameters] : cases) {
        // The index of "?" in the parameters, where the value under test goes.
        const auto slot = static_cast<std::size_t>(std::find(parameters.begin(), parameters.end(), "?") -
                                                   parameters.begin());
        auto with = parameters;
        with[slot] = "plain";
        ASSERT_TRUE(execute_word_command(scripts, command, with).has_value());
        const auto plain = scripts.calls.back().script;
        for (const auto& value : office_test::kHostileValues) {
            with[slot] = value;
            ASSERT_TRUE(execute_word_command(scripts, command, with).has_value()) << command;
            EXPECT_EQ(scripts.calls.back().script, plain) << command << " with " << value;
            // WORD_ALIGN's value picks a constant in the script text, so its argument position is
            // not checked.
            if (command != "WORD_ALIGN") { EXPECT_EQ(scripts.calls.back().arguments.at(slot), value) << command; }
        }
    }
}

TEST(WordCommand, ChecksAndChoices) {
    test_support::ScriptRecorder scripts;
    // Font sizes must be plain decimals, and table sizes and paragraph numbers must be whole and
    // from 1, so "3} & x" is refused. "a:b" is one parameter and is not split into find and
    // replace.
    const std::pair<std::pair<std::string, Strings>, std::string> refused[] = {
        {{"WORD_SET_FONT_SIZE", {"12pt"}}, "WORD_SET_FONT_SIZE: '12pt' is not a number (e.g. 12 or 10.5)"},
        {{"WORD_INSERT_TABLE", {"2.5", "3"}},
         "WORD_INSERT_TABLE: '2.5' is not a whole number from 1 (e.g. 3)"},
        {{"WORD_INSERT_TABLE", {"2", "3} & x"}},
         "WORD_INSERT_TABLE: '3} & x' is not a whole number from 1 (e.g. 3)"},
        {{"WORD_SELECT_PARAGRAPH", {"0"}},
         "WORD_SELECT_PARAGRAPH: '0' is not a whole number from 1 (e.g. 3)"},
        {{"WORD_INSERT_TABLE", {"2"}}, "WORD_INSERT_TABLE requires rows and columns"},
        {{"WORD_FIND_REPLACE", {"a:b"}}, "WORD_FIND_REPLACE requires find_text and replace_text"},
        {{"WORD_OPEN", {}}, "WORD_OPEN requires a file path"},
        {{"word_bold", {}}, "Unknown Word command: word_bold"},
    };
    for (const auto& [call, error] : refused)
        EXPECT_EQ(execute_word_command(scripts, call.first, call.second).error(), error);
    // Every check runs before any script, so none of these refusals records a call.
    EXPECT_TRUE(scripts.calls.empty());

    // Only right, center and justify are recognised, in any letter case; "Centre", "middle" and
    // anything else fall back to left, unlike the spreadsheet alignment, where "centre" maps to
    // center.
    const std::pair<std::string, std::string> alignments[] = {
        {"right", "align paragraph right"},     {"CENTER", "align paragraph center"},
        {"justify", "align paragraph justify"}, {"Centre", "align paragraph left"},
        {"middle", "align paragraph left"},     {"left", "align paragraph left"},
    };
    for (const auto& [value, constant] : alignments) {
        ASSERT_TRUE(execute_word_command(scripts, "WORD_ALIGN", Strings{value}).has_value());
        EXPECT_NE(scripts.calls.back().script.find("to " + constant + "\n"), std::string::npos) << value;
    }
    // Blank or whitespace-only paragraph text is passed as an empty string, and so is a missing
    // parameter.
    for (const auto* blank : {"", "  \n"}) {
        ASSERT_TRUE(execute_word_command(scripts, "WORD_INSERT_PARAGRAPH", Strings{blank}).has_value());
        EXPECT_EQ(scripts.calls.back().arguments, Strings{""});
    }
    ASSERT_TRUE(execute_word_command(scripts, "WORD_INSERT_PARAGRAPH", {}).has_value());
    EXPECT_EQ(scripts.calls.back().arguments, Strings{""});

    // A whitespace-only reply is replaced by "<command> completed successfully".
    scripts.reply = std::string("  ");
    EXPECT_EQ(execute_word_command(scripts, "WORD_BOLD", {}),
              core::Result<std::string>("WORD_BOLD completed successfully"));
    // The platform's script layer refuses here, giving the Word-prefixed error.
    EXPECT_EQ(execute_word_command(platform::script::current(), "WORD_BOLD", {}).error(),
              "Word command failed: AppleScript is not available on this platform");
}

TEST(WordCommand, FromKeys) {
    test_support::ScriptRecorder scripts;
    scripts.reply = std::string("ok");
    // Keys are mapped to positional arguments: find and replace become "a" and "b", and a
    // paragraph without a text key gets "".
    EXPECT_EQ(execute_word_command_from_params(
                  scripts, {{"command", "WORD_FIND_REPLACE"}, {"find", "a"}, {"replace", "b"}}),
              core::Result<std::string>("ok"));
    EXPECT_EQ(scripts.calls.back().arguments, (Strings{"a", "b"}));
    EXPECT_TRUE(
        execute_word_command_from_params(scripts, {{"command", "WORD_INSERT_PARAGRAPH"}}).has_value());
    EXPECT_EQ(scripts.calls.back().arguments, Strings{""});
    const auto calls = scripts.calls.size();

    // Each message names the missing key, and WORD_GOTO_END and WORD_INSERT_HEADING stay unknown
    // even with keys; none of these refusals runs a script.
    const std::pair<ParameterMap, std::string> refused[] = {
        {{}, "Missing command parameter"},
        {{{"command", "WORD_SELECT_TEXT"}}, "Missing text to select"},
        {{{"command", "WORD_FIND_REPLACE"}, {"find", "a"}}, "Missing replace"},
        {{{"command", "WORD_INSERT_TABLE"}, {"cols", "2"}}, "Missing rows"},
        {{{"command", "WORD_SELECT_BETWEEN"}, {"start_text", "a"}}, "Missing end_text"},
        {{{"command", "WORD_SELECT_PARAGRAPH"}}, "Missing paragraph number"},
        {{{"command", "WORD_GOTO_END"}}, "Unknown Word command: WORD_GOTO_END"},
        {{{"command", "WORD_INSERT_HEADING"}, {"size", "14"}, {"text", "T"}},
         "Unknown Word command: WORD_INSERT_HEADING"},
    };
    for (const auto& [parameters, error] : refused)
        EXPECT_EQ(execute_word_command_from_params(scripts, parameters).error(), error);
    EXPECT_EQ(scripts.calls.size(), calls);
}

TEST(WordCommand, Chains) {
    // Word chains split parts on ":::" rather than "|||", and an unnamed part continues the
    // leading command.
    const auto chain = [](test_support::ScriptRecorder& scripts, const std::string& command,
                          const std::string& raw_input) {
        return execute_word_command_from_params(scripts, {{"command", command}, {"raw_input", raw_input}});
    };
    {
        test_support::ScriptRecorder scripts;
        // Two queued replies, one per part, are joined with " | ".
        scripts.replies = {std::string("one"), std::string("two")};
        EXPECT_EQ(chain(scripts, "WORD_INSERT_TEXT", "WORD_INSERT_TEXT:First:::Second"),
                  core::Result<std::string>("one | two"));
        ASSERT_EQ(scripts.calls.size(), 2u);
        // Both parts run the same script; only the argument differs.
        EXPECT_EQ(scripts.calls[0].script, scripts.calls[1].script);
        EXPECT_EQ(scripts.calls[0].arguments, Strings{"First"});
        EXPECT_EQ(scripts.calls[1].arguments, Strings{"Second"});
    }
    {
        test_support::ScriptRecorder scripts;
        scripts.reply = std::string("ok");
        // Part 2's text "a:b" is one parameter, so find-and-replace fails its count check. The
        // lowercase part name "word_bold" is reported as unknown, spelled as written, so only part
        // 1 runs.
        EXPECT_EQ(
            chain(scripts, "WORD_INSERT_TEXT", "WORD_INSERT_TEXT:x:::WORD_FIND_REPLACE:a:b:::word_bold"),
            core::Result<std::string>("1 succeeded, 2 failed: ok | Failures: Part 2: WORD_FIND_REPLACE "
                                      "requires find_text and replace_text; Part 3: Unknown Word command: "
                                      "word_bold"));
        EXPECT_EQ(scripts.calls.size(), 1u);
    }
    {
        test_support::ScriptRecorder scripts;
        scripts.replies = {std::string("bold"), std::string("italic")};
        // "WORD_BOLD:" is followed directly by ":::", so the leading part is empty. Bold takes no
        // text, so it runs anyway, followed by the named WORD_ITALIC part.
        EXPECT_EQ(chain(scripts, "WORD_BOLD", "WORD_BOLD::::WORD_ITALIC"),
                  core::Result<std::string>("bold | italic"));
        ASSERT_EQ(scripts.calls.size(), 2u);
        EXPECT_NE(scripts.calls[0].script.find("set bold of font object of selection to true"),
                  std::string::npos);
        EXPECT_NE(scripts.calls[1].script.find("set italic of font object of selection to true"),
                  std::string::npos);
    }
    {
        test_support::ScriptRecorder scripts;
        // Every call fails, yet both parts run and each failure is reported with its part number.
        scripts.reply = core::fail("no document");
        EXPECT_EQ(chain(scripts, "WORD_INSERT_TEXT", "WORD_INSERT_TEXT:a:::b").error(),
                  "All 2 operations failed: Part 1: Word command failed: no document; Part 2: Word command "
                  "failed: no document");
        scripts.calls.clear();
        // Every part is blank and insert text needs text, so no part runs and the result is an
        // empty string.
        EXPECT_EQ(chain(scripts, "WORD_INSERT_TEXT", "WORD_INSERT_TEXT:::: :::"),
                  core::Result<std::string>(""));
        EXPECT_TRUE(scripts.calls.empty()) << "a head that takes text does not run without it";
    }
}

// Names whose upper-case form is longer than they are ("ΐ" upper-cases to three
// characters): the chain's prefix is cut where it was found, never past the text.
TEST(WordCommand, ChainsLedByNamesThatGrowWhenUpperCased) {
    // Unknown names fail every part with the name as written. The lowercase known prefix is cut at
    // its own length, so "ΐΐ" and "ŉ" are inserted intact.
    const std::tuple<std::string, std::string, core::Result<std::string>, Strings> cases[] = {
        {"ΐΐΐΐ", "ΐΐΐΐ::::", core::fail("All 1 operations failed: Part 1: Unknown Word command: ΐΐΐΐ"), {}},
        {"ŉŉ", "ŉŉ:::::a", core::fail("All 2 operations failed: Part 1: Unknown Word command: ŉŉ; Part 2: "
                                      "Unknown Word command: ŉŉ"),
         {}},
        {"WORD_INSERT_TEXT", "word_insert_text:ΐΐ:::ŉ", core::Result<std::string>("ok | ok"), {"ΐΐ", "ŉ"}},
    };
    for (const auto& [command, raw_input, expected, inserted] : cases) {
        // A fresh recorder for each case keeps calls from earlier cases out of the collected
        // arguments.
        test_support::ScriptRecorder scripts;
        scripts.reply = std::string("ok");
        EXPECT_EQ(execute_word_command_from_params(scripts, {{"command", command}, {"raw_input", raw_input}}),
                  expected)
            << raw_input;
        Strings arguments;
        // Collects the arguments of all calls in order, so both parts' texts are compared as one
        // list.
        for (const auto& call : scripts.calls) arguments.insert(arguments.end(), call.arguments.begin(), call.arguments.end());
        EXPECT_EQ(arguments, inserted) << raw_input;
    }
}

TEST(WordCommand, ReadCommands) {
    // These five names count as reads; matching is exact and case-sensitive, and
    // WORD_GET_SELECTION_FORMAT is not one of them.
    for (const auto* name : {"WORD_GET_SELECTION", "WORD_GET_DOCUMENT_INFO", "WORD_GET_TEXT",
                             "WORD_GET_WORD_COUNT", "WORD_GET_FORMATTING"})
        EXPECT_TRUE(engine::app_commands::word_macos::is_data_retrieval_command(name)) << name;
    for (const auto* name : {"WORD_GET_SELECTION_FORMAT", "word_get_text", "WORD_BOLD", ""})
        EXPECT_FALSE(engine::app_commands::word_macos::is_data_retrieval_command(name)) << name;
}

}  // namespace
