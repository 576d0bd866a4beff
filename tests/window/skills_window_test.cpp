// A skill made in the real window, on the real command registry and a real
// database, is what the command-line tool then lists from that database.

#include <SQLiteCpp/Database.h>

#include <filesystem>

#include "commands/command_dispatcher.hpp"
#include "configuration/database.hpp"
#include "configuration/state.hpp"
#include "core/process.hpp"
#include "core/runtime.hpp"
#include "support/test_paths.hpp"
#include "window/window_fixture.hpp"

namespace window_test {
namespace {

using nlohmann::json;

// Clicks the first button whose text or label is `name`.
std::string click_button(const std::string& name) {
    // The name goes in through json::dump so it lands as a quoted, escaped JavaScript string. The
    // script returns false when no button matches yet, which lets callers wrap it in eventually
    // and retry until the button appears.
    return "const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === " +
           json(name).dump() + " || b.getAttribute('aria-label') === " + json(name).dump() +
           "); if (!b) return false; b.click(); return true;";
}

// Types into the field with `placeholder` as a user would, then presses `key` in it.
std::string type(const std::string& placeholder, const std::string& text, const std::string& key = "") {
    // The prototype's value setter is called directly, instead of assigning f.value, and a
    // bubbling input event follows, so the page's listeners see the change as typing. The keydown
    // is only sent when key is non-empty.
    return "const f = document.querySelector('[placeholder=" + json(placeholder).dump() +
           "]'); if (!f) return false;"
           "Object.getOwnPropertyDescriptor(Object.getPrototypeOf(f), 'value').set.call(f, " +
           json(text).dump() +
           "); f.dispatchEvent(new Event('input', { bubbles: true }));" +
           (key.empty() ? "" : "f.dispatchEvent(new KeyboardEvent('keydown', { key: " + json(key).dump() + ", bubbles: true }));") +
           "return true;";
}

using SkillsWindowTest = WindowTest;

// The window's page commands go to a dispatcher over this state, whose connection opens a database
// in a private temporary folder. The tool below then reads that same folder.
TEST_F(SkillsWindowTest, ASkillMadeInTheWindowIsListedByTheCommandLineTool) {
    test_support::TempDir data;
    core::Runtime runtime{1};
    configuration::state::AppState state;
    auto connection = configuration::database::initialize_database(data.path());
    ASSERT_TRUE(connection) << connection.error();
    state.set_connection(std::move(*connection));
    shell->on_page_command(commands::command_dispatcher(*shell->handle(), state, runtime));
    // drive runs this body on a worker thread while the shell's loop runs here. It asks the loop
    // to exit with 0 once the body returns, so the tool starts only after the window is done.
    drive([&] {
        ASSERT_TRUE(eventually([&] { return front_end_ready(); }));
        ASSERT_TRUE(eventually([&] { return through_onboarding(); }));
        ASSERT_EQ(page(click_button("Skills")), json(true));
        // An empty database has no skills yet.
        ASSERT_TRUE(eventually([&] { return page(click_button("Create your first skill")) == json(true); }));
        ASSERT_TRUE(eventually([&] { return shows("New Skill"); }));
        ASSERT_EQ(page(type("e.g., LinkedIn Navigation", "Spreadsheet tips")), json(true));
        // The domain is typed with spaces around it and then Enter is pressed. The listing below
        // expects exactly "sheets.example.com", without the spaces.
        ASSERT_EQ(page(type("e.g., linkedin.com", " sheets.example.com ", "Enter")), json(true));
        ASSERT_TRUE(eventually([&] { return page(click_button("Save Skill")) == json(true); }));
        EXPECT_TRUE(eventually([&] { return shows("Skill created"); })) << page("return document.body.innerText;")->dump();
    });

    const auto tool = test_support::build_dir() / "tools" / "vestrel-invoke";
    // The tool is given the temporary folder through --data-dir, so it lists from the database the
    // window just wrote.
    auto listed = core::process::run({tool.string(), "--data-dir", data.path().string(), "get_all_skills"},
                                    {.timeout = std::chrono::seconds(30)});
    ASSERT_TRUE(listed) << listed.error();
    // With exceptions off, output that is not JSON parses to a discarded value, which is not an
    // array. The next assertion then fails and shows the raw stdout instead of throwing.
    const auto skills = json::parse(listed->stdout_text, nullptr, false);
    ASSERT_TRUE(skills.is_array()) << listed->stdout_text;
    ASSERT_EQ(skills.size(), 1u) << listed->stdout_text;
    EXPECT_EQ(skills[0]["name"], "Spreadsheet tips");
    EXPECT_EQ(skills[0]["skill_type"], "site");
    EXPECT_EQ(skills[0]["domains"], json::array({"sheets.example.com"}));
}

}  // namespace
}  // namespace window_test
