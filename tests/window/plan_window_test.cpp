// Scheduling and editing a plan in the real window on the real commands and a
// real database, checked with the command-line tool. The zone observes daylight
// saving: the page and the native scheduler must agree on it, since the page
// sends its own zone's name and the scheduler computes local times from the
// process environment.

#include <SQLiteCpp/Database.h>

#include "commands/command_dispatcher.hpp"
#include "configuration/database.hpp"
#include "configuration/state.hpp"
#include "core/process.hpp"
#include "core/runtime.hpp"
#include "support/scoped_env.hpp"
#include "support/test_paths.hpp"
#include "window/window_fixture.hpp"

namespace window_test {
namespace {

using nlohmann::json;

// Clicks the first element matching `selector` whose text is `text` (any text
// when empty); answers whether there was one.
std::string click(const std::string& selector, const std::string& text = "") {
    return "const el = [...document.querySelectorAll(" + json(selector).dump() + ")].find((e) => " +
           (text.empty() ? std::string("true") : "e.textContent.trim() === " + json(text).dump()) +
           "); if (el) el.click(); return !!el;";
}

// Makes a schedule in the dialog as a user would: weekly on the default days
// (Monday, Wednesday, Friday) at 2 PM, fresh each time.
constexpr const char* kFillDialog = R"js(
const dialog = document.querySelector('[role=dialog][aria-label="Schedule Task"]');
const radio = (label) => [...dialog.querySelectorAll('label')].find((l) => l.textContent.trim() === label).querySelector('input');
radio('Weekly (select days)').click();
radio('Run fresh each time').click();
const select = dialog.querySelector('select');
Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, '14');
select.dispatchEvent(new Event('change', { bubbles: true }));
return select.value;
)js";

// Each day of the calendar as [weekday, entry texts...].
constexpr const char* kCalendarDays = R"js(
return [...document.querySelectorAll('.calendar__day')].map((day) =>
  [day.querySelector('.calendar__day-head span').textContent,
   ...[...day.querySelectorAll('.calendar__entry')].map((e) => e.textContent)]);
)js";

class PlanWindowTest : public WindowTest {
protected:
    // A plan with one step and one finished run, served to the window.
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_EQ(tool("save_automation", R"({"name": "Sort downloads", "objective": "Sort my downloads", "steps":
            [{"id": 1, "action": "click", "target": "Downloads", "description": "Open Downloads", "params": null}]})"),
                  json(1));
        state.set_connection(configuration::database::initialize_database(data).value());
        state
            .db_mut([](SQLite::Database& db) {
                db.exec("INSERT INTO automation_execution_runs (automation_id, started_at, completed_at, status) "
                        "VALUES (1, '2026-06-01T08:00:00Z', '2026-06-01T08:05:00Z', 'completed')");
                return core::Result<void>();
            })
            .value();
        shell->on_page_command(commands::command_dispatcher(*shell->handle(), state, runtime));
    }

    // The command-line tool's answer on the same database.
    json tool(const std::string& name, const std::string& args) {
        auto out = core::process::run({(test_support::build_dir() / "tools" / "vestrel-invoke").string(), "--data-dir",
                                       data.string(), name, args},
                                      {.extra_env = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}},
                                       .timeout = 30s});
        if (!out) {
            ADD_FAILURE() << out.error();
            return json();
        }
        EXPECT_TRUE(out->success()) << name << ": " << out->stderr_text;
        return json::parse(out->stdout_text, nullptr, false);
    }

    bool holds(const std::string& script) {
        auto value = page(script);
        return value && *value == true;
    }

    // The page opens the plan's finished run, whose header offers `button`.
    void open_run_and_press(const std::string& button) {
        ASSERT_TRUE(eventually([&] { return front_end_ready(); }));
        ASSERT_TRUE(eventually([&] { return through_onboarding(); }));
        ASSERT_TRUE(eventually([&] { return holds(click("[data-run='1'] .sidebar__row-main")); }));
        ASSERT_TRUE(eventually([&] { return holds(click(".run-header button", button)); }));
    }

    // Set before the shell starts its page, which takes the zone from the environment.
    test_support::ScopedTimeZone zone{"America/New_York"};
    std::filesystem::path data = temp / "data";
    configuration::state::AppState state;
    core::Runtime runtime{1};
};

TEST_F(PlanWindowTest, AScheduleMadeInTheDialogIsStoredInThePagesZoneAndDrawnOnItsDays) {
    drive([&] {
        open_run_and_press("Schedule");
        EXPECT_EQ(page("return Intl.DateTimeFormat().resolvedOptions().timeZone;"), json("America/New_York"));
        ASSERT_TRUE(eventually([&] { return holds("return !!document.querySelector('[aria-label=\"Schedule Task\"]');"); }));
        EXPECT_EQ(page(kFillDialog), json("14"));
        // The calendar is on screen before the schedule exists: only the
        // native change notice can bring the new entry.
        ASSERT_TRUE(holds(click(".nav-button", "Calendar")));
        ASSERT_TRUE(eventually([&] { return holds("return document.body.innerText.includes('No scheduled tasks');"); }));
        ASSERT_TRUE(holds(click("[role=dialog] button", "Add Schedule")));

        const json schedules = tool("get_all_schedules", "{}");
        ASSERT_EQ(schedules.size(), 1u) << schedules;
        EXPECT_EQ(schedules[0]["timezone"], "America/New_York");
        EXPECT_EQ(schedules[0]["execution_hour"], 14);
        EXPECT_EQ(schedules[0]["recurrence_days"], json::parse("[1, 3, 5]"));
        EXPECT_TRUE(schedules[0]["persistent_run_id"].is_null());
        // The scheduler's next run is 2 PM on the page's clock too.
        EXPECT_EQ(page("return new Date(" + schedules[0]["next_run_at"].dump() + ").getHours();"), json(14))
            << schedules[0];

        ASSERT_TRUE(eventually([&] { return holds("return document.querySelectorAll('.calendar__entry').length === 3;"); }))
            << page("return document.body.innerText;").value_or(json()).dump();
        EXPECT_EQ(page(kCalendarDays), json::parse(R"([["Sun"], ["Mon", "Sort downloads2 PM"], ["Tue"],
            ["Wed", "Sort downloads2 PM"], ["Thu"], ["Fri", "Sort downloads2 PM"], ["Sat"]])"));
    });
}

// Types into a field of the script editor as a user would.
constexpr const char* kRename = R"js(
const field = [...document.querySelectorAll('.script-editor .field')].find((f) => f.querySelector('label').textContent === 'Name').querySelector('input');
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, 'Sort my downloads');
field.dispatchEvent(new Event('input', { bubbles: true }));
return field.value;
)js";

TEST_F(PlanWindowTest, ARenamedPlanIsSavedWithItsStepsUnchanged) {
    const json before = tool("get_automation_script", R"({"automationId": 1})");
    drive([&] {
        open_run_and_press("Edit");
        ASSERT_TRUE(eventually([&] { return holds("return !!document.querySelector('.script-editor');"); }));
        EXPECT_EQ(page(kRename), json("Sort my downloads"));
        ASSERT_TRUE(holds(click(".script-editor button", "Save Changes")));
        ASSERT_TRUE(eventually([&] { return holds("return document.body.innerText.includes('Script saved');"); }))
            << page("return document.body.innerText;").value_or(json()).dump();
    });
    const json after = tool("get_automation_script", R"({"automationId": 1})");
    EXPECT_EQ(after["name"], "Sort my downloads");
    EXPECT_EQ(after["steps"], before["steps"]);
}

}  // namespace
}  // namespace window_test
