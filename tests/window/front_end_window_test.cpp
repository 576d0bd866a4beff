// The front end in the real window as a user meets it: the cloud browser viewer
// shows its page in a frame (and that page may call nothing), Discover is left
// through the sidebar, and a typed task runs to its completion card with every
// step card present. Screenshots land in the build tree's "window-screenshots".

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <SQLiteCpp/Database.h>

#include "commands/app_context.hpp"
#include "commands/command_dispatcher.hpp"
#include "configuration/database.hpp"
#include "configuration/state.hpp"
#include "core/log.hpp"
#include "core/process.hpp"
#include "core/runtime.hpp"
#include "engine/automation_agent_engine/controls.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/local_scheduler/engine_runs.hpp"
#include "engine/local_scheduler/schedule_checker.hpp"
#include "settings/access.hpp"
#include "support/accessibility_state_reset.hpp"
#include "support/log_capture.hpp"
#include "support/mock_http_server.hpp"
#include "support/routed_claude.hpp"
#include "support/run_state_reset.hpp"
#include "support/scoped_desktop.hpp"
#include "support/scoped_env.hpp"
#include "support/scoped_secret_store.hpp"
#include "support/sign_up_model.hpp"
#include "support/test_paths.hpp"
#include "window/window_fixture.hpp"

namespace window_test {
namespace {

using nlohmann::json;

// Clicks the first element matching `selector` whose trimmed text (or label) is
// `text`; answers whether there was one.
std::string click_named(const std::string& selector, const std::string& text) {
    return "const el = [...document.querySelectorAll(" + json(selector).dump() +
           ")].find((e) => e.textContent.trim() === " + json(text).dump() + " || e.getAttribute('aria-label') === " +
           json(text).dump() + "); if (el) el.click(); return !!el;";
}

class FrontEndWindowTest : public WindowTest {
protected:
    bool holds(const std::string& script) {
        auto value = page(script);
        return value && *value == true;
    }
    // The window as it is on the test display (it sits at the origin without a
    // window manager), saved as build/window-screenshots/<name>.png.
    void save_window_picture(const std::string& name) {
        (void)page("await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));");
        std::this_thread::sleep_for(250ms);
        const auto file = test_support::build_dir() / "window-screenshots" / (name + ".png");
        std::filesystem::create_directories(file.parent_path());
        auto out = core::process::run({"/usr/bin/import", "-display", display().name(), "-window", "root", "-crop",
                                       "1200x720+0+0", file.string()},
                                      {.timeout = 20s});
        EXPECT_TRUE(out && out->success()) << name;
    }
    // Generous limits: a loaded machine takes its time to start a web view.
    void enter_main_screen() {
        ASSERT_TRUE(eventually([&] { return front_end_ready(); }, 60s));
        ASSERT_TRUE(eventually([&] { return through_onboarding(); }, 60s));
        ASSERT_TRUE(eventually([&] { return shows("New Task"); }, 60s));
    }
};

// --- the cloud browser viewer ---------------------------------------------------

// The viewer's page tries what a hostile one would: the application's commands
// through the shared message handler, with whatever key it can find, and tells
// the page around it what came of that.
constexpr const char* kViewerPage = R"html(<!doctype html><title>cloud desktop</title>
<body style="margin:0;padding:90px 40px;background:#1d3557;color:#fff;font:48px sans-serif">cloud desktop</body><script>
let key; try { key = window.top.__vestrelPageKey; } catch (e) { key = 'unreadable'; }
const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vestrel;
const tell = (m) => parent.postMessage(JSON.stringify(m), '*');
if (!handler) tell({ key: String(key), reply: 'no handler' });
else handler.postMessage({ cmd: 'echo', args: {}, key }).then((r) => tell({ key: String(key), reply: r }), (e) => tell({ key: String(key), reply: String(e) }));
</script>)html";

class ViewerFrameWindowTest : public FrontEndWindowTest {
protected:
    // The viewer host is a deployment value the page's policy and the window's
    // guard read when the page loads, so it is set before the window exists.
    void SetUp() override {
        viewer.on("GET", "/viewer", test_support::MockResponse::text(200, kViewerPage, "text/html"));
        FrontEndWindowTest::SetUp();
        if (HasFatalFailure()) return;
        // The program's own commands (its deployment values name the viewer
        // host), with the cloud run's viewer address and a command to count.
        shell->on_page_command([this, commands = commands::command_dispatcher(*shell->handle(), state, runtime)](
                                   const std::string& name, const core::json_parse::CheckedJson& args,
                                   platform::shell::CommandReply reply) {
            if (name == "get_dcv_connection_url") return reply(json{{"url", viewer.base_url() + "/viewer"}});
            if (name == "check_accessibility_permissions") return reply(json(true));
            if (name != "echo") return commands(name, args, std::move(reply));
            ++echoes;
            reply(json(true));
        });
    }

    configuration::state::AppState state;
    core::Runtime runtime{1};
    test_support::MockHttpServer viewer;
    test_support::ScopedEnv viewer_hosts{{"VESTREL_CLOUD_VIEWER_URL", viewer.base_url()}};
    std::atomic<int> echoes = 0;
};

TEST_F(ViewerFrameWindowTest, TheViewerFrameShowsItsPageWhichMayCallNothing) {
    drive([&] {
        enter_main_screen();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(page("window.__viewerSaid = []; addEventListener('message', (e) => window.__viewerSaid.push(e.data));"
                         " return true;"));
        shell->handle()->emit("delegation_started", {{"local_run_id", 1},
                                                     {"proxy_execution_run_id", 9},
                                                     {"task_brief", "Book a table for two"},
                                                     {"vm_ip", "10.0.0.9"},
                                                     {"hostname", "vm-9"}});
        ASSERT_TRUE(eventually([&] { return holds("return !!document.querySelector('iframe');"); }))
            << page("return document.body.innerText;").value_or(json()).dump();
        ASSERT_TRUE(eventually([&] { return viewer.request_count() > 0; })) << "the frame never asked for its page";
        ASSERT_TRUE(eventually([&] { return holds("return window.__viewerSaid.length > 0;"); }))
            << "the viewer's page did not run in the frame";
        const json said = json::parse(page("return window.__viewerSaid[0];").value().get<std::string>());
        EXPECT_EQ(said["key"], "unreadable") << said;
        EXPECT_EQ(json::parse(said["reply"].get<std::string>()),
                  json({{"ok", false}, {"error", "Command echo not allowed by ACL"}}))
            << said;
        save_window_picture("cloud-viewer");

        // The page itself stays: the viewer host is for frames only. The guard
        // lets the address load and refuses it when its answer would replace the page.
        const auto origin = page("return location.origin;");
        ASSERT_TRUE(origin);
        test_support::LogCapture shell_log(core::logger_for("Vestrel::platform::shell::gtk"));
        ASSERT_TRUE(page("location.href = " + json(viewer.base_url() + "/viewer").dump() + "; return true;"));
        ASSERT_TRUE(eventually([&] {
            return shell_log.contains("refused a viewer host's page in place of the application's page");
        })) << "the guard never turned the viewer page away";
        EXPECT_EQ(page("return location.origin;"), *origin);
        EXPECT_TRUE(front_end_ready());
    });
    EXPECT_EQ(echoes, 0);
}

// --- Discover ----------------------------------------------------------------------

TEST_F(FrontEndWindowTest, DiscoverIsLeftThroughTheSidebar) {
    drive([&] {
        enter_main_screen();
        if (HasFatalFailure()) return;
        for (const std::string sidebar_choice : {"Task Plans", "Skills", "Calendar", "Tasks", "New Task"}) {
            ASSERT_TRUE(holds(click_named(".main-header button", "Discover Tasks")));
            ASSERT_TRUE(eventually([&] { return holds("return !!document.querySelector('.discover');"); }));
            if (sidebar_choice == "Task Plans") save_window_picture("discover");
            ASSERT_TRUE(holds(click_named(".sidebar button", sidebar_choice))) << sidebar_choice;
            EXPECT_TRUE(eventually([&] { return holds("return !document.querySelector('.discover');"); }))
                << "still on Discover after " << sidebar_choice;
        }
        ASSERT_TRUE(holds(click_named(".main-header button", "Discover Tasks")));
        ASSERT_TRUE(eventually([&] { return holds("return !!document.querySelector('.discover');"); }));
        ASSERT_TRUE(holds(click_named(".discover button", "Back to Dashboard")));
        EXPECT_TRUE(eventually([&] { return holds("return !document.querySelector('.discover');"); }));
    });
}

// --- a typed task --------------------------------------------------------------------

// Types `text` into the chat box and sends it as a user would.
std::string type_message(const std::string& text) {
    return "const box = document.querySelector('textarea[aria-label=\"Message\"]');"
           " Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, " +
           json(text).dump() +
           ");"
           " box.dispatchEvent(new Event('input', { bubbles: true }));"
           " box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));"
           " return true;";
}

class TypedTaskWindowTest : public FrontEndWindowTest {
protected:
    void SetUp() override {
        FrontEndWindowTest::SetUp();
        if (HasFatalFailure()) return;
        test_support::prepare_sign_up_run(
            desktop, (test_support::suite_dir("desktop") / "fixtures" / "browser.json").string());
        state.set_connection(configuration::database::initialize_database(temp / "data").value());
        commands::AppContext context{*shell->handle(), state};
        settings::access::write_setting(context, "api_choice", "claude").value();
        settings::access::write_setting(context, "api_key_claude", "sk-window-test").value();
        shell->on_page_command(commands::command_dispatcher(*shell->handle(), state, runtime));
        steps_listener = shell->handle()->listen("automation_step", [this](const json&) { ++steps_emitted; });
    }
    void TearDown() override {
        model.release();
        EXPECT_TRUE(engine::automation_agent_engine::RUN_SLOT().wait_until_free(std::chrono::seconds(30)));
        runtime.shutdown();
        test_support::reset_run_state();
        test_support::reset_accessibility_state();
    }

    test_support::ScopedSecretStore<> secrets;
    std::optional<test_support::ScopedDesktop> desktop;
    test_support::RoutedClaude model;
    configuration::state::AppState state;
    core::Runtime runtime{4};
    // The model's answers for the typed sign-up task: planned, pressed, completed, closed.
    void answer_sign_up_task() {
        const std::size_t submit = test_support::submit_button_number();
        model.answer("You are an expert agent script writer", {"NAME: Newsletter sign-up\n\n1. Press Submit"});
        model.answer(test_support::kSyntheticExecutorPrompt,
                     {"CLICK:" + std::to_string(submit) + " || press Submit", "COMPLETE || signed up"});
        model.answer(test_support::kNoSystemPrompt, {std::string(test_support::kSignUpClosingMessage)});
    }

    core::AppHandle::ListenerId steps_listener = 0;
    std::atomic<int> steps_emitted = 0;
};

TEST_F(TypedTaskWindowTest, ATypedTaskEndsInItsCompletionCardWithEveryStepCard) {
    answer_sign_up_task();
    drive([&] {
        enter_main_screen();
        if (HasFatalFailure()) return;
        ASSERT_EQ(page(type_message("Sign up for the newsletter")), json(true));
        ASSERT_TRUE(eventually([&] { return shows(std::string(test_support::kSignUpClosingMessage)); }, 90s))
            << page("return document.body.innerText;").value_or(json()).dump();
        ASSERT_GT(steps_emitted.load(), 0);
        // The finished run folds its steps into one item; opened, it shows a
        // card for every step the run reported, the first one included.
        const std::string folded = std::to_string(steps_emitted.load()) + " steps executed";
        ASSERT_TRUE(eventually([&] { return shows(folded); }))
            << folded << "\n" << page("return document.body.innerText;").value_or(json()).dump();
        ASSERT_TRUE(holds("const t = [...document.querySelectorAll('button')].find((b) => b.textContent.includes("
                          "'steps executed')); if (t) t.click(); return !!t;"));
        EXPECT_TRUE(eventually([&] {
            return page("return document.querySelectorAll('.card--step').length;") == json(steps_emitted.load());
        })) << page("return document.querySelectorAll('.card--step').length;").value_or(json()).dump();
        EXPECT_TRUE(shows("press Submit"));
        save_window_picture("typed-task-completed");
    });
    shell->handle()->unlisten(steps_listener);
}

// --- runs that end in a failure ------------------------------------------------------

// What the window shows of a run's end: nothing working, the history row with
// the run's stored status, and a chat box that sends prompts again.
class RunEndWindowTest : public TypedTaskWindowTest {
protected:
    bool working_shown() { return holds("return !!document.querySelector('.sidebar__running');"); }
    std::string placeholder() {
        return page("return document.querySelector('textarea[aria-label=\"Message\"]').placeholder;")
            .value_or(json(""))
            .get<std::string>();
    }
    // The status the history shows for run `run_id`, once the history is open.
    std::string history_status(std::int64_t run_id) {
        return page("const s = document.querySelector(\"[data-run='" + std::to_string(run_id) +
                    "'] .sidebar__row-main [aria-label]\"); return s ? s.getAttribute('aria-label') : '';")
            .value_or(json(""))
            .get<std::string>();
    }
    void open_history() {
        ASSERT_TRUE(holds(click_named(".sidebar button", "Task Plans")));
        ASSERT_TRUE(holds(click_named(".sidebar button", "Tasks")));
    }
    std::string text() { return page("return document.body.innerText;").value_or(json()).dump(); }
    // After a run's end: nothing working, and a typed message goes out as a
    // prompt (the chat's own card for it), not to a run that is gone.
    void expect_idle_and_prompting(std::string_view what) {
        EXPECT_TRUE(eventually([&] { return !working_shown(); })) << what << text();
        EXPECT_NE(placeholder(), "Send a message to the agent...") << what;
        ASSERT_EQ(page(type_message("And now the next one")), json(true));
        EXPECT_TRUE(eventually([&] { return shows("And now the next one"); })) << what;
        EXPECT_FALSE(engine::automation_agent_engine::has_pending_user_messages())
            << what << ": sent as a message to a running agent";
    }
};

TEST_F(RunEndWindowTest, AFollowUpWhosePlanningFailsLeavesNothingRunning) {
    answer_sign_up_task();
    model.answer_each(test_support::kContinuationPlannerPrompt, {{.status = 502}});
    drive([&] {
        enter_main_screen();
        if (HasFatalFailure()) return;
        ASSERT_EQ(page(type_message("Sign up for the newsletter")), json(true));
        ASSERT_TRUE(eventually([&] { return shows(std::string(test_support::kSignUpClosingMessage)); }, 90s))
            << text();
        ASSERT_EQ(page(type_message("Press Submit once more")), json(true));
        ASSERT_TRUE(eventually([&] { return shows("Failed to generate continuation plan"); }, 60s)) << text();
        expect_idle_and_prompting("after the failed follow-up");
        EXPECT_TRUE(model.wait_for(test_support::kContinuationPlannerPrompt, 2)) << "the next message is planned anew";
        open_history();
        EXPECT_TRUE(eventually([&] { return history_status(1) == "completed"; })) << history_status(1);
        save_window_picture("failed-follow-up");
    });
}

TEST_F(RunEndWindowTest, AScheduledRunThatFailsLeavesNothingRunning) {
    for (const auto executor : {test_support::kRecordedExecutorPrompt, test_support::kSyntheticExecutorPrompt})
        model.answer_each(executor, {{.text = "(held)", .held = true}, {.status = 500}});
    drive([&] {
        enter_main_screen();
        if (HasFatalFailure()) return;
        state
            .db([](SQLite::Database& db) {
                db.exec("INSERT INTO automations (name, objective, raw_script, generalized_script, created_at, "
                        "updated_at) VALUES ('Digest', 'Sign up for the newsletter', '[]', '[]', "
                        "'2026-06-01T08:00:00Z', '2026-06-01T08:00:00Z')");
                db.exec("INSERT INTO automation_schedules (automation_id, recurrence_type, execution_hour, "
                        "execution_minute, is_active, next_run_at, created_at, updated_at) VALUES (1, 'daily', 8, 0, "
                        "1, '2000-01-01T00:00:00+00:00', '2026-06-01T08:00:00Z', '2026-06-01T08:00:00Z')");
            })
            .value();
        const auto store = std::shared_ptr<const configuration::state::ServiceAccess>(
            std::shared_ptr<const configuration::state::ServiceAccess>{}, &state);
        engine::local_scheduler::ScheduleChecker checker(
            store, std::make_shared<engine::local_scheduler::EngineRuns>(shell->handle(), store, runtime), runtime);
        checker.tick();
        ASSERT_TRUE(eventually([&] { return working_shown(); }, 30s)) << "the run is shown while it works";
        model.release();
        ASSERT_TRUE(engine::automation_agent_engine::RUN_SLOT().wait_until_free(std::chrono::seconds(90)));
        expect_idle_and_prompting("after the failed scheduled run");
        open_history();
        EXPECT_TRUE(eventually([&] { return history_status(1) == "failed"; })) << history_status(1);
        save_window_picture("failed-scheduled-run");
    });
}

}  // namespace
}  // namespace window_test
