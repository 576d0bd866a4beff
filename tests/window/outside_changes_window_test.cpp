// What another process, or another part of the window, changes while the built
// program's window shows or edits the same record: an editor's Save stores only
// the user's edits over the record as stored now, and the run header and the
// history row follow a run that the command-line tool continues.

#include <SQLiteCpp/Database.h>

#include <future>
#include <string>

#include "core/process.hpp"
#include "support/routed_claude.hpp"
#include "support/test_paths.hpp"
#include "window/program_fixture.hpp"

namespace window_test {
namespace {

using nlohmann::json;

// The notice the window shows after a Save. These tests expect it only when the user's edit
// overwrote a field that had also changed in the store, and not when the outside change touched
// only fields the user left alone.
constexpr const char* kChangedElsewhere =
    "This record was changed elsewhere while you edited it; your changes were saved over it.";

// Runs the built program and drives both its window and the command-line tool against the same
// data folder, so changes made outside the window reach the store while an editor still holds its
// copy.
class OutsideChangesWindowTest : public ProgramTest {
protected:
    // Starts the program with the extra environment and waits through onboarding; a fatal failure
    // in `start` stops the test here.
    void start_onboarded(const std::map<std::string, std::string>& environment = {}) {
        ASSERT_NO_FATAL_FAILURE(start(environment));
        ASSERT_TRUE(eventually([&] { return through_onboarding(); }));
    }

    // The command-line tool's answer on the program's database.
    json tool(const std::string& name, const json& args = json::object()) {
        // A failed tool call is recorded as a non-fatal failure and yields a null json. A caller
        // that converts the result, as `tool_made_skill` does, then throws.
        auto answer = test_support::invoke_tool(*program, name, args);
        EXPECT_TRUE(answer.has_value()) << answer.error();
        return answer.value_or(json());
    }

    // True only for a boolean `true` answer; no answer or any other value counts as false.
    bool holds(const std::string& script) { return page(script) == json(true); }

    // Clicks the element matching `selector`; whether there was one.
    bool clicked(const std::string& selector) {
        return holds("const el = document.querySelector(" + json(selector).dump() +
                     "); if (el) el.click(); return !!el;");
    }

    std::string text() { return page("return document.body.innerText;").value_or(json()).dump(); }

    // A site skill made by the tool; its id.
    std::int64_t tool_made_skill() {
        // The id is whatever the tool answers to `create_skill`; the skill starts with no triggers
        // and an empty description.
        return tool("create_skill", {{"name", "Mail tips"},
                                     {"skillType", "site"},
                                     {"domains", {"mail.example.com"}},
                                     {"triggers", json::array()},
                                     {"description", ""},
                                     {"content", "# Mail"}})
            .get<std::int64_t>();
    }

    // Scans every skill the tool lists and returns a null json when none has this id.
    json stored_skill(std::int64_t id) {
        for (const auto& skill : tool("get_all_skills"))
            if (skill.at("id") == id) return skill;
        return json();
    }

    // Opens the skill in the editor from the sidebar's list.
    void open_skill(std::int64_t id) {
        // The sidebar's Skills tab comes first; the row is then clicked through `eventually`
        // because the list fills in after the tab opens.
        ASSERT_TRUE(clicked("[aria-label='Skills']"));
        const std::string row = "[data-skill='" + std::to_string(id) + "']";
        ASSERT_TRUE(eventually([&] { return clicked(row + " .sidebar__row-main"); })) << text();
        ASSERT_TRUE(eventually([&] { return shows("Edit Skill"); })) << text();
    }

    // Types `name` into the skill's name and presses "Save Skill".
    void rename_and_save_skill(const std::string& name) {
        // `enter`, `pause` and `button` are not browser built-ins, so the script depends on the
        // page providing them. The 50 ms pause separates typing the name from clicking Save.
        ASSERT_TRUE(holds("enter(document.querySelector('.skill-editor input[required]'), " +
                          json(name).dump() +
                          "); await pause(50); button(document, 'Save Skill').click(); return true;"));
        // Waiting for "Skill updated" ensures the save has finished before callers read the store.
        ASSERT_TRUE(eventually([&] { return shows("Skill updated"); })) << text();
    }
};

// The switch is flipped in the sidebar while the editor holds a copy that still says active; the
// editor's later Save must keep the skill off, since the user never touched the switch in the
// editor.
TEST_F(OutsideChangesWindowTest, ASkillSwitchedOffInTheSidebarWhileEditedStaysOff) {
    ASSERT_NO_FATAL_FAILURE(start_onboarded());
    const auto id = tool_made_skill();
    ASSERT_NO_FATAL_FAILURE(open_skill(id));

    ASSERT_TRUE(clicked("[data-skill='" + std::to_string(id) + "'] [role=switch]"));
    // The test waits until the store holds the change, so the Save really lands on a record
    // changed since the editor opened. A missing `is_active` counts as still on.
    ASSERT_TRUE(eventually([&] { return stored_skill(id).value("is_active", true) == false; }));
    ASSERT_NO_FATAL_FAILURE(rename_and_save_skill("Mail and post tips"));

    const json saved = stored_skill(id);
    EXPECT_EQ(saved["name"], "Mail and post tips");
    EXPECT_EQ(saved["is_active"], false);
    EXPECT_EQ(saved["content"], "# Mail");
    EXPECT_FALSE(shows(kChangedElsewhere)) << "the user did not edit the switch";
    stop();
}

// The tool rewrites every field, the name included, while the editor is open; the user's new name
// wins, every other field keeps the tool's value, and the notice appears because the name was
// saved over.
TEST_F(OutsideChangesWindowTest, ASkillTheToolChangedWhileEditedKeepsWhatTheUserLeftAndSaysWhatWasSavedOver) {
    ASSERT_NO_FATAL_FAILURE(start_onboarded());
    const auto id = tool_made_skill();
    ASSERT_NO_FATAL_FAILURE(open_skill(id));

    // This changes the name, which the user is about to edit too, and that overlap is what the
    // notice reports.
    tool("update_skill", {{"skillId", id},
                          {"name", "Post tips"},
                          {"skillType", "site"},
                          {"domains", {"post.example.com"}},
                          {"triggers", {"letters"}},
                          {"description", "From the tool"},
                          {"content", "# Post"},
                          {"isActive", true}});
    ASSERT_NO_FATAL_FAILURE(rename_and_save_skill("Mail and post tips"));
    EXPECT_TRUE(eventually([&] { return shows(kChangedElsewhere); })) << text();
    screenshot("skill-saved-over-a-change");

    // Only the name comes from the editor; content, description, domains and triggers all come
    // from the tool's later write.
    const json saved = stored_skill(id);
    EXPECT_EQ(saved["name"], "Mail and post tips");
    EXPECT_EQ(saved["content"], "# Post");
    EXPECT_EQ(saved["description"], "From the tool");
    EXPECT_EQ(saved["domains"], json::array({"post.example.com"}));
    EXPECT_EQ(saved["triggers"], json::array({"letters"}));
    stop();
}

// The plan text and steps are rewritten outside while the script editor is open; a Save that edits
// only the name must keep them and show no notice.
TEST_F(OutsideChangesWindowTest, APlanTheToolRewroteWhileEditedKeepsItsNewPlanAndSteps) {
    ASSERT_NO_FATAL_FAILURE(start_onboarded());
    const json step = {
        {"id", 1}, {"action", "click"}, {"target", "Downloads"}, {"description", "Open Downloads"}};
    // This is the first automation, so its id is 1; every later call here names automation 1.
    ASSERT_EQ(tool("save_automation",
                   {{"name", "Sort downloads"}, {"objective", "Sort my downloads"}, {"steps", {step}}}),
              json(1));
    ASSERT_NO_FATAL_FAILURE(open_completed_run("Sorted."));
    // The run header's Edit button may appear after the run view loads, hence the repeated
    // attempts.
    ASSERT_TRUE(eventually([&] {
        return holds(
            "const e = byText(document, '.run-header button', 'Edit');"
            " if (e) e.click(); return !!e;");
    }));
    ASSERT_TRUE(eventually([&] { return holds("return !!document.querySelector('.script-editor');"); }))
        << text();

    // The tool writes a new plan text, as a re-plan does, and new steps.
    json replanned = tool("get_automation_script", {{"automationId", 1}});
    replanned["nl_description"] = "1. Open Downloads\n2. Sort by kind";
    replanned["steps"] = {{{"id", 1},
                           {"action", "key"},
                           {"target", "cmd+2"},
                           {"description", "List view"},
                           {"params", nullptr}},
                          {{"id", 2},
                           {"action", "click"},
                           {"target", "Kind"},
                           {"description", "Sort by kind"},
                           {"params", nullptr}}};
    tool("update_automation_script", {{"automationId", 1}, {"script", replanned}});

    // Finds the field labelled "Name" inside the script editor and gives it the objective's text
    // before saving.
    ASSERT_TRUE(
        holds("const name = [...document.querySelectorAll('.script-editor .field')]"
              ".find((f) => f.querySelector('label').textContent === 'Name').querySelector('input');"
              " enter(name, 'Sort my downloads'); await pause(50);"
              " button(document, 'Save Changes').click(); return true;"));
    ASSERT_TRUE(eventually([&] { return shows("Script saved"); })) << text();

    // The name is the user's edit, while the plan text and steps must equal the tool's rewrite
    // exactly.
    const json saved = tool("get_automation_script", {{"automationId", 1}});
    EXPECT_EQ(saved["name"], "Sort my downloads");
    EXPECT_EQ(saved["objective"], "Sort my downloads");
    EXPECT_EQ(saved["nl_description"], replanned["nl_description"]);
    EXPECT_EQ(saved["steps"], replanned["steps"]);
    EXPECT_FALSE(shows(kChangedElsewhere));
    stop();
}

// The tool continues the run open in the window; the window hears no event of
// it, and shows within 5 seconds what the store says.
TEST_F(OutsideChangesWindowTest, TheRunHeaderAndHistoryRowFollowARunTheToolContinues) {
    // A scripted model: the continuation planner plans one step, the executor answers COMPLETE,
    // and the closing message follows.
    test_support::RoutedClaude model;
    model.answer(test_support::kContinuationPlannerPrompt, {"NAME: Again\n1. Press Submit"});
    // `held` keeps the executor's answer back until `model.release()`, which holds the continued
    // run in "running" long enough to observe it.
    model.answer_each(test_support::kSyntheticExecutorPrompt, {{.text = "COMPLETE || done", .held = true}});
    model.answer(test_support::kNoSystemPrompt, {"Signed up again."});
    // The simulated desktop and the model's address reach the program through its environment.
    ASSERT_NO_FATAL_FAILURE(start_onboarded(
        {{"VESTREL_SIM_DESKTOP", (test_support::suite_dir("desktop") / "fixtures" / "browser.json").string()},
         {"VESTREL_ANTHROPIC_URL", model.base_url()}}));
    tool("update_settings", claude_settings());
    tool("save_automation",
         {{"name", "Sign up"}, {"objective", "Sign up for the newsletter"}, {"steps", json::array()}});
    ASSERT_NO_FATAL_FAILURE(open_completed_run("Signed up."));

    // Reads the status straight from the store file, read-only with a 5000 ms busy timeout so it
    // waits out the program's writes. It reads the first row, and there is only one run here.
    const auto stored_status = [&] {
        SQLite::Database db(store_file(), SQLite::OPEN_READONLY, 5000);
        return db.execAndGet("SELECT status FROM automation_execution_runs").getString();
    };
    // The header's status and duration, and the status of the run's row.
    const auto shown = [&] {
        // Null when no run header is shown or the script gives no answer; otherwise the header's
        // badge and duration joined and trimmed, with the first history row's status label beside
        // them.
        return page(
                   "const h = document.querySelector('.run-header'); if (!h) return null;"
                   " const d = h.querySelector('.run-header__duration');"
                   " const row = document.querySelector('[data-run] .sidebar__row-main [aria-label]');"
                   " return [(h.querySelector('.badge').textContent + ' ' + (d ? d.textContent : '')).trim(),"
                   "         row && row.getAttribute('aria-label')];")
            .value_or(json());
    };
    ASSERT_TRUE(eventually([&] { return shown() == json({"completed 5m 0s", "completed"}); })) << shown();

    // The tool follows the run it started to its end, printing its events.
    const json follow_up = {{"automationId", 1},
                            {"executionRunId", 1},
                            {"continuationPrompt", "Sign up once more"},
                            {"previousObjective", "Sign up for the newsletter"},
                            {"previousCompletionMessage", "Signed up."},
                            {"recentSteps", json::array()}};
    // Run on another thread so the test can watch the window while the tool works. It uses the
    // program's own environment so it reaches the same model and desktop.
    auto continued = std::async(std::launch::async, [&] {
        return core::process::run(
            {(test_support::build_dir() / "tools" / "vestrel-invoke").string(), "--data-dir",
             program->data_folder().string(), "continue_automation_task", follow_up.dump()},
            {.extra_env = program->environment(), .timeout = 60s});
    });
    // The first executor request means the continued run has started and is now held.
    ASSERT_TRUE(model.wait_for(test_support::kSyntheticExecutorPrompt, 1)) << program->output();
    // The store is checked first, so a failure of the next wait points at the window and not at
    // the tool.
    ASSERT_EQ(stored_status(), "running");
    EXPECT_TRUE(eventually([&] { return shown() == json({"running", "running"}); }, 5s)) << shown();
    screenshot("run-continued-by-the-tool");

    model.release();
    // `get` blocks until the tool exits; `has_value` means the process ran and `success` means it
    // exited cleanly.
    const auto ended = continued.get();
    ASSERT_TRUE(ended.has_value()) << ended.error();
    ASSERT_TRUE(ended->success()) << ended->stderr_text;
    ASSERT_EQ(stored_status(), "completed");
    EXPECT_TRUE(eventually(
        [&] {
            const json now = shown();
            // The duration must differ from the old "5m 0s", which shows the header took the
            // continued run's times rather than keeping the earlier ones.
            return now.is_array() && now[1] == "completed" &&
                   now[0].get<std::string>().starts_with("completed ") && now[0] != "completed 5m 0s";
        },
        5s))
        << shown();
    stop();
}

}  // namespace
}  // namespace window_test
