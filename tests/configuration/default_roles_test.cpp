#include "configuration/default_roles.hpp"

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "core/log.hpp"
#include "support/log_capture.hpp"
#include "support/test_database.hpp"

namespace {

using configuration::default_roles::seed_default_roles;

std::vector<std::string> rows(SQLite::Database& db, const std::string& sql) {
    std::vector<std::string> out;
    SQLite::Statement query(db, sql);
    while (query.executeStep()) out.push_back(query.getColumn(0).getString());
    return out;
}

const std::string role_rows =
    "SELECT name || '|' || description || '|' || is_active || is_default FROM user_skills"
    " WHERE skill_type = 'role' ORDER BY id";

TEST(DefaultRoles, SeededOnceInTableOrderAndDeletedRolesComeBack) {
    test_support::TestDatabase store;
    auto& db = store.db();
    seed_default_roles(db);
    seed_default_roles(db);
    EXPECT_EQ(rows(db, role_rows),
              (std::vector<std::string>{"Bugmaster|Breaks your app so your users don't have to|11",
                                        "Karmadgeon|Writes posts that strangers actually upvote|11",
                                        "Brennick Holt|The greatest product manager of all time|11",
                                        "Odell Marchey|The smartest financial analyst of all time|11"}));
    EXPECT_EQ(rows(db, "SELECT COUNT(*) FROM user_skills WHERE created_at = updated_at AND domains = '[]'"
                       " AND triggers = '[]' AND created_at LIKE '%+00:00'"),
              std::vector<std::string>{"4"});

    db.exec("DELETE FROM user_skills WHERE name = 'Karmadgeon'");
    seed_default_roles(db);
    EXPECT_EQ(rows(db, "SELECT name FROM user_skills ORDER BY id"),
              (std::vector<std::string>{"Bugmaster", "Brennick Holt", "Odell Marchey", "Karmadgeon"}));
}

TEST(DefaultRoles, ExistingRowsDecideWhatIsSeededAndFilled) {
    test_support::TestDatabase store;
    auto& db = store.db();
    db.exec(
        "INSERT INTO user_skills (name, skill_type, description, content, is_default) VALUES"
        " ('Karmadgeon', 'site', '', 'a site skill', 0),"
        " ('Brennick Holt', 'role', 'My own PM', 'mine', 0),"
        " ('Odell Marchey', 'role', '', 'built in, stored without a description', 1),"
        " ('Old Bugmaster', 'role', '', 'renamed by the user', 1);");
    seed_default_roles(db);
    EXPECT_EQ(rows(db, "SELECT name || '|' || skill_type || '|' || description || '|' || content FROM user_skills"
                       " ORDER BY id"),
              (std::vector<std::string>{
                  "Karmadgeon|site||a site skill",
                  "Brennick Holt|role|My own PM|mine",
                  "Odell Marchey|role|The smartest financial analyst of all time|built in, stored without a description",
                  "Old Bugmaster|role||renamed by the user",
                  "Bugmaster|role|Breaks your app so your users don't have to|" +
                      std::string(configuration::default_roles::default_roles()[0].content),
                  "Karmadgeon|role|Writes posts that strangers actually upvote|" +
                      std::string(configuration::default_roles::default_roles()[1].content)}));
}

TEST(DefaultRoles, AFailingStoreNeverStopsTheStartAndNamesEachRole) {
    test_support::TestDatabase store;
    auto& db = store.db();
    db.exec("DROP TABLE user_skills");
    test_support::LogCapture log(core::logger_for("Vestrel::configuration::default_roles"));
    seed_default_roles(db);
    std::vector<std::string> failures;
    for (const auto& line : log.lines())
        if (line.starts_with("error ")) failures.push_back(line.substr(0, line.find('\n')));
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "error Failed to seed role 'Bugmaster': no such table: user_skills",
                            "error Failed to seed role 'Karmadgeon': no such table: user_skills",
                            "error Failed to seed role 'Brennick Holt': no such table: user_skills",
                            "error Failed to seed role 'Odell Marchey': no such table: user_skills"}));
}

// Section headings (a line ending with a colon) with the number of bullet or
// numbered lines under each, for one persona text.
std::vector<std::pair<std::string, int>> outline(std::string_view content) {
    std::vector<std::pair<std::string, int>> sections;
    std::istringstream lines{std::string(content)};
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == ':' && line.find(' ') != 0 && line.rfind("- ", 0) != 0)
            sections.emplace_back(line, 0);
        else if (!sections.empty() && (line.rfind("- ", 0) == 0 || (line.size() > 2 && std::isdigit(line[0]) &&
                                                                   line[1] == '.' && line[2] == ' ')))
            ++sections.back().second;
    }
    return sections;
}

TEST(DefaultRoles, PersonaTextsHaveTheirOpeningLinesAndSections) {
    using Outline = std::vector<std::pair<std::string, int>>;
    const std::map<std::string_view, std::pair<std::string_view, Outline>> expected{
        {"Bugmaster",
         {"You are the Bugmaster — breaks your app so your users don't have to.",
          {{"How you test:", 4}, {"What you care about (in order):", 4}, {"How you talk:", 3}}}},
        {"Karmadgeon",
         {"You are the Karmadgeon — writes posts that strangers actually upvote.",
          {{"What gets upvotes on Reddit:", 5}, {"What gets downvoted:", 5}, {"Platform cheat sheet:", 4},
           {"Format:", 3}}}},
        {"Brennick Holt",
         {"You are Brennick Holt — the greatest product manager of all time.",
          {{"How you evaluate:", 4}, {"How you lead development:", 4}, {"What great looks like:", 4},
           {"How you talk:", 4}}}},
        {"Odell Marchey",
         {"You are Odell Marchey — the smartest financial analyst of all time.",
          {{"Core principles:", 3}, {"When building financial models:", 5}, {"Model structure:", 4},
           {"When analyzing investments:", 5}, {"Red flags to always check:", 5}, {"Output format:", 5},
           {"How you talk:", 3}}}},
    };
    for (const auto& role : configuration::default_roles::default_roles()) {
        const auto& [opening, sections] = expected.at(role.name);
        EXPECT_EQ(role.content.substr(0, role.content.find('\n')), opening);
        EXPECT_EQ(outline(role.content), sections) << role.name;
        EXPECT_EQ(role.content.find("\n\n\n"), std::string_view::npos) << role.name;
    }
    EXPECT_NE(configuration::default_roles::default_roles()[1].content.find(
                  "\nGOLDEN RULE: Short beats long. 2-3 sentences max for comments. Nobody reads walls of text.\n"),
              std::string_view::npos);
}

}  // namespace
