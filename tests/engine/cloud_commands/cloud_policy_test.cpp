// The cloud-delegation preference and the executor prompt it shapes.
#include "engine/cloud_commands/cloud_policy.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "configuration/database.hpp"
#include "settings/access.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace engine::cloud_commands;

// Each test gets a fresh database in a temporary folder and a configured cloud address, so
// read_cloud_enabled turns on the stored setting alone.
class CloudPolicy : public ::testing::Test {
protected:
    void SetUp() override {
        state.set_connection(configuration::database::initialize_database(dir / "data").value());
    }
    void set(const std::string& value) {
        ASSERT_TRUE(settings::access::write_setting(state, "cloud_enabled", value));
    }

    test_support::TempDir dir;
    // The address only has to be set; these tests check the setting and the prompt text.
    test_support::ScopedEnv env{{"VESTREL_CLOUD_URL", "http://127.0.0.1:9"}};
    configuration::state::AppState state;
};

TEST_F(CloudPolicy, OnlyFourExactWordsDisable) {
    EXPECT_TRUE(read_cloud_enabled(state)) << "unset";
    // Only "0", "no", "off" and "false", exact and without spaces, turn delegation off. An unset
    // value, an empty value and any other text, including "False" and " false", leave it on.
    const std::pair<std::string, bool> cases[] = {
        {"", true},       {"1", true},  {"yes", true}, {"False", true}, {"FALSE", true},
        {" false", true}, {"0", false}, {"no", false}, {"off", false},  {"false", false},
    };
    for (const auto& [value, enabled] : cases) {
        set(value);
        EXPECT_EQ(read_cloud_enabled(state), enabled) << "'" << value << "'";
    }
    configuration::state::AppState without_database;
    // An AppState with no database connection makes the read fail, and the answer is then off.
    EXPECT_FALSE(read_cloud_enabled(without_database)) << "a failed read must not grant delegation";
}

TEST_F(CloudPolicy, WithoutAServiceAddressDelegationIsOff) {
    set("true");
    env.set("VESTREL_CLOUD_URL", std::nullopt);
    // With the address removed, delegation is off although the setting says true.
    EXPECT_FALSE(read_cloud_enabled(state));
    // The prompt then loses its delegation line, just as when the setting is false.
    EXPECT_EQ(apply_cloud_policy_to_prompt(state, "A\nDELEGATE_TO_CLOUD:<brief> || hand over\nB"), "A\nB");
}

TEST_F(CloudPolicy, EnabledAppendsTheBlockEveryTime) {
    set("true");
    // The block's length is pinned at 1219 bytes, so any edit to its text fails here.
    EXPECT_EQ(cloud_policy_block().size(), 1219u);
    EXPECT_TRUE(cloud_policy_block().starts_with(
        "\n\n────────────────────────────\n# CLOUD POLICY (USER PREFERENCE)\n"));
    const std::string once = apply_cloud_policy_to_prompt(state, "PROMPT");
    EXPECT_EQ(once, "PROMPT" + std::string(cloud_policy_block()));
    // Applying the policy twice appends the block twice; the function does not look for a block
    // that is already there.
    EXPECT_EQ(apply_cloud_policy_to_prompt(state, once), once + std::string(cloud_policy_block()));
}

TEST_F(CloudPolicy, DisabledRemovesTheDelegationInstructions) {
    set("false");
    struct Case {
        const char* what;
        std::string prompt;
        std::string result;
    };
    // A bold DELEGATE_TO_CLOUD entry is removed up to the next rule line, heading or other bold
    // entry, along with any blank lines inside it. A plain grammar line goes alone. Carriage
    // returns are dropped, and the final line feed is not kept.
    const Case cases[] = {
        {"an entry up to a rule line, a grammar line alone",
         "A\n  **DELEGATE_TO_CLOUD: hand browser work over\nx\n\n────\nB\nDELEGATE_TO_CLOUD: then wait\nC",
         "A\n────\nB\nC"},
        {"the placeholder notation", "A\n**DELEGATE_TO_CLOUD:<task>**\n- x\n# NEXT\nDELEGATE_TO_CLOUD:<brief> || now\nB",
         "A\n# NEXT\nB"},
        {"an entry up to a heading", "A\n**DELEGATE_TO_CLOUD:<x>**\n- more\n# NEXT\nB", "A\n# NEXT\nB"},
        {"an entry up to another bold entry",
         "**DELEGATE_TO_CLOUD:<x>**\n**DELEGATE_TO_CLOUD:<y>**\n**TERMINAL_CHECK:<id>**\n- z",
         "**TERMINAL_CHECK:<id>**\n- z"},
        {"line feeds and carriage returns, the final one gone", "A\r\nB\r\n\r\nC\r\n", "A\nB\n\nC"},
        {"nothing to remove", "A\nB", "A\nB"},
        {"the final line feed after a removed line", "A\nDELEGATE_TO_CLOUD:<brief> || x\n", "A"},
    };
    // With the setting false, apply_cloud_policy_to_prompt must give the same text as
    // without_cloud_delegation for every case.
    for (const auto& c : cases) {
        EXPECT_EQ(apply_cloud_policy_to_prompt(state, c.prompt), c.result) << c.what;
        EXPECT_EQ(without_cloud_delegation(c.prompt), c.result) << c.what;
    }
}

// The user's own words naming the command are not instructions of the prompt;
// a one-letter name does not shield a template line that starts with it.
TEST_F(CloudPolicy, DisabledKeepsTheUsersOwnTextWhole) {
    set("false");
    const std::string objective = "Compare the prices\nDELEGATE_TO_CLOUD: the research part\n  **DELEGATE_TO_CLOUD: then report";
    const std::string prompt = "## OBJECTIVE\n" + objective + "\n## TASK D\n**DELEGATE_TO_CLOUD:<task>**\n- hand over\n" +
                               "# NEXT\nDELEGATE_TO_CLOUD:<brief> || now\nB";
    // The third argument lists texts taken from the user. The objective's lines naming the command
    // are kept, while the template entry after the task heading and the grammar line are still
    // removed.
    EXPECT_EQ(apply_cloud_policy_to_prompt(state, prompt, {objective, "D", ""}),
              "## OBJECTIVE\n" + objective + "\n## TASK D\n# NEXT\nB");
}

}  // namespace
