// The command table is the wire contract with the front end: its names, keys,
// kinds, threads and answer forms must match the documented table exactly.

#include "commands/command_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/test_paths.hpp"

namespace {

std::vector<std::string> read_lines(const std::string& name) {
    std::ifstream in(test_support::suite_dir("commands") / name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// "name | key:kind, key:kind? | UI | answer", optional keys marked with "?".
std::string describe(const commands::CommandDefinition& spec) {
    std::string keys;
    for (const auto& key : spec.keys) {
        if (!keys.empty()) keys += ", ";
        keys += std::string(key.name) + ":" + std::string(commands::kind_name(key.kind));
        if (key.optional) keys += "?";
    }
    if (keys.empty()) keys = "-";
    return std::string(spec.name) + " | " + keys + " | " + (spec.runs == commands::Runs::Ui ? "UI" : "task") +
           " | " + std::string(spec.answer);
}

TEST(CommandTable, MatchesTheDocumentedTableRowForRow) {
    auto expected = read_lines("command_table.txt");
    ASSERT_EQ(expected.size(), 116u);
    std::vector<std::string> actual;
    for (const auto& spec : commands::command_table()) actual.push_back(describe(spec));
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "row " << i + 1;
}

TEST(CommandTable, NamesAreUnique) {
    std::set<std::string_view> names;
    for (const auto& spec : commands::command_table())
        EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
}

// The commands whose feature is not built yet. The list only shrinks: a body that
// lands removes its name here.
TEST(CommandTable, OnlyTheListedCommandsAreStillWithoutABody) {
    auto listed = read_lines("not_available_commands.txt");
    std::set<std::string> expected(listed.begin(), listed.end());
    std::set<std::string> without_body;
    for (const auto& spec : commands::command_table())
        if (spec.body == nullptr) without_body.emplace(spec.name);
    EXPECT_EQ(without_body, expected);
}

}  // namespace
