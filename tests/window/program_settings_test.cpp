// The built program on a machine without an account service: the local user
// passes the gate, onboards once, and "Save" in the Settings window changes what
// the store answers, keys masked.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>
#include <string>
#include <vector>

#include "window/program_fixture.hpp"

namespace window_test {
namespace {

using nlohmann::json;

constexpr const char* kMask = "••••••••";
constexpr const char* kTypedKey = "sk-ant-typed-in-the-window";
constexpr const char* kOnboardingKey = "sk-ant-typed-while-onboarding";
constexpr const char* kToolKey = "sk-stored-by-the-tool";
constexpr const char* kOpenSettings =
    "button(document, 'Account').click(); await pause(100);"
    " byText(document, '[role=menuitem]', 'Settings').click(); return true;";

// The stored value of one setting as the store answers it; "" when absent.
std::string setting(const json& rows, const std::string& key) {
    for (const auto& row : rows) {
        if (row.value("setting_key", "") == key) return row.value("setting_value", "");
    }
    return "";
}

class LocalInstallProgramTest : public ProgramTest {
protected:
    // What the settings row of `key` holds in the program's own database.
    std::string stored_row(const std::string& key) {
        SQLite::Database db((program->data_folder() / "vestrelworkflows.sqlite").string(),
                            SQLite::OPEN_READONLY, 5000);
        SQLite::Statement query(db, "SELECT setting_value FROM settings WHERE setting_key = ?1");
        query.bind(1, key);
        return query.executeStep() ? query.getColumn(0).getString() : "<no row>";
    }
};

TEST_F(LocalInstallProgramTest, OnboardsOnceAndSavesSettingsFromTheWindow) {
    start();
    ASSERT_TRUE(eventually([&] { return shows("Welcome to Vestrel"); })) << "a first start onboards";
    const auto onboarding = [&] {
        return page("return document.querySelector('.onboarding__next') !== null;") == json(true);
    };
    bool key_typed = false;
    for (int step = 1; step <= 10 && onboarding(); ++step) {
        if (page("return input('Api key') !== null;") == json(true)) {
            // The key field is readable on the coloured screen, and what is typed is stored.
            const auto colours = page(
                "enter(document.querySelector('select[aria-label=\"Provider\"]'), 'claude'); await pause(100);"
                " enter(input('Api key'), " + json(kOnboardingKey).dump() + "); await pause(200);"
                " const style = getComputedStyle(input('Api key'));"
                " return [style.color, style.backgroundColor];");
            ASSERT_TRUE(colours.has_value()) << colours.error();
            EXPECT_NE((*colours)[0], (*colours)[1]) << "the typed key must be visible: " << colours->dump();
            key_typed = true;
        }
        screenshot("onboarding-" + std::to_string(step));
        ASSERT_EQ(page("document.querySelector('.onboarding__next').click(); return true;"), json(true));
    }
    ASSERT_TRUE(eventually(
        [&] { return page("return document.querySelector('.onboarding') === null;") == json(true); }));
    ASSERT_TRUE(key_typed) << "onboarding offers a key field";
    // The page saves as onboarding closes; on a loaded machine the row follows a moment later.
    eventually([&] { return stored_row("api_key_claude") == kOnboardingKey; });
    EXPECT_EQ(stored_row("api_key_claude"), kOnboardingKey) << "no keyring here: the private database keeps it";

    ASSERT_EQ(page(kOpenSettings), json(true));
    ASSERT_TRUE(eventually([&] { return page("return dialog() !== null;") == json(true); }));
    for (const char* tab : {"Remote", "Telegram", "Discord", "Account", "Tools", "Usage", "General"}) {
        ASSERT_EQ(page(std::string("byText(dialog(), '[role=tab]', '") + tab + "').click(); return true;"),
                  json(true));
        screenshot(std::string("settings-") + tab);
    }

    auto before = invoke_tool(*program, "get_latest_settings");
    ASSERT_TRUE(before.has_value()) << before.error();
    EXPECT_EQ(setting(*before, "api_key_claude"), kMask);

    const std::string fill_and_save =
        "const d = dialog();"
        " enter(field(d, 'API Choice:'), 'claude'); await pause(100);"
        " enter(field(d, 'Model:'), 'claude-window-model');"
        " enter(field(d, 'API Key:'), " +
        json(kTypedKey).dump() +
        "); await pause(100);"
        " button(d, 'Save').click(); return true;";
    ASSERT_EQ(page(fill_and_save), json(true));
    ASSERT_TRUE(eventually([&] { return shows("Settings saved successfully"); }))
        << page("return document.body.innerText;")->dump();
    ASSERT_TRUE(
        eventually([&] { return page("return button(dialog(), 'Save') !== undefined;") == json(true); }));
    screenshot("settings-saved");

    auto after = invoke_tool(*program, "get_latest_settings");
    ASSERT_TRUE(after.has_value()) << after.error();
    EXPECT_EQ(setting(*after, "api_choice"), "claude");
    EXPECT_EQ(setting(*after, "model_claude"), "claude-window-model");
    EXPECT_EQ(setting(*after, "api_key_claude"), kMask) << "a saved key comes back masked";
    EXPECT_EQ(after->dump().find(kTypedKey), std::string::npos);

    // The command-line tool chooses OpenAI with a key of its own while the
    // dialog is open; a Save of another field in the window keeps both, and
    // the Claude key the window stored before.
    json from_the_tool = claude_settings();
    from_the_tool["settings"].update({{"api_choice", "openai"},
                                      {"api_key_open_ai", kToolKey},
                                      {"api_key_claude", kMask},
                                      {"model_claude", "claude-window-model"}});
    ASSERT_TRUE(invoke_tool(*program, "update_settings", from_the_tool));
    ASSERT_EQ(
        page("[...dialog().querySelectorAll('label')].find(l => l.textContent.includes('Store Task Data:'))"
             ".querySelector('input').click(); await pause(100); button(dialog(), 'Save').click();"
             " return true;"),
        json(true));
    ASSERT_TRUE(eventually([&] { return stored_row("store_task_data") == "true"; }));
    EXPECT_EQ(stored_row("api_choice"), "openai");
    EXPECT_EQ(stored_row("api_key_open_ai"), kToolKey);
    EXPECT_EQ(stored_row("api_key_claude"), kTypedKey);
    EXPECT_EQ(stored_row("model_claude"), "claude-window-model");

    // Opened again after the tool chose another provider, Settings shows it.
    ASSERT_EQ(page("button(dialog(), 'Close').click(); return true;"), json(true));
    ASSERT_TRUE(eventually([&] { return page("return dialog() === null;") == json(true); }));
    from_the_tool["settings"].update({{"api_choice", "claude"}, {"api_key_open_ai", kMask}});
    ASSERT_TRUE(invoke_tool(*program, "update_settings", from_the_tool));
    ASSERT_EQ(page(kOpenSettings), json(true));
    ASSERT_TRUE(eventually([&] {
        return page("const c = dialog() && field(dialog(), 'API Choice:'); return c ? c.value : null;") ==
               json("claude");
    }));
    EXPECT_EQ(stored_row("api_key_open_ai"), kToolKey);
    stop();

    // The page's own storage (onboarding done) survives a restart, kept inside
    // the private data folder rather than in a folder of its own.
    start();
    ASSERT_TRUE(eventually([&] { return shows("New Task"); }))
        << page("return document.body.innerText;")->dump();
    EXPECT_EQ(page("return document.querySelector('.onboarding') === null;"), json(true));
    std::vector<std::string> data_home;
    for (const auto& entry : std::filesystem::directory_iterator(folders / "data")) {
        data_home.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(data_home, std::vector<std::string>{program->data_folder().filename().string()});
    stop();
}

}  // namespace
}  // namespace window_test
