// A follow-up stopped while its continuation is planned, in the built program's
// window: the chat shows one stop and nothing failed, the run keeps what it
// had, and the next message typed continues the run.

#include <string>

#include "support/routed_claude.hpp"
#include "support/test_paths.hpp"
#include "window/program_fixture.hpp"

namespace window_test {
namespace {

using nlohmann::json;

// Types `text` into the chat's box as a user would and sends it.
std::string send_message(const std::string& text) {
    return "const box = document.querySelector('textarea[aria-label=\"Message\"]');"
           " if (!box || box.disabled) return false; enter(box, " +
           json(text).dump() +
           "); await pause(50); const send = button(document, 'Send');"
           " if (!send || send.disabled) return false; send.click(); return true;";
}

class FollowUpStopWindowTest : public ProgramTest {
protected:
    // How many messages of `type` the chat shows.
    json shown(const std::string& type) {
        return page("return document.querySelectorAll('[data-type=\"" + type + "\"]').length;").value_or(json());
    }
};

TEST_F(FollowUpStopWindowTest, AStopWhileAFollowUpIsPlannedShowsOneStopAndTheNextMessageContinues) {
    test_support::RoutedClaude model;
    model.answer("You are a routing classifier", {R"({"classification": "continuation", "confidence": 0.9})"});
    // The first plan waits until the stop cuts it short; the second comes at once.
    model.answer_each(test_support::kContinuationPlannerPrompt,
                      {{.text = "(held)", .held = true}, {.text = "NAME: Again\n1. Press Submit"}});
    model.answer(test_support::kSyntheticExecutorPrompt, {"COMPLETE || done"});
    model.answer(test_support::kNoSystemPrompt, {"Signed up again."});
    start({{"VESTREL_SIM_DESKTOP", (test_support::suite_dir("desktop") / "fixtures" / "browser.json").string()},
           {"VESTREL_ANTHROPIC_URL", model.base_url()}});
    ASSERT_TRUE(eventually([&] { return through_onboarding(); }));
    ASSERT_TRUE(invoke_tool(*program, "update_settings", claude_settings()));
    ASSERT_TRUE(invoke_tool(*program, "save_automation",
                            {{"name", "Sign up"}, {"objective", "Sign up for the newsletter"}, {"steps", json::array()}}));
    const auto run_row = [&] {
        SQLite::Database db(store_file(), SQLite::OPEN_READONLY, 5000);
        return db.execAndGet("SELECT status || ' / ' || ifnull(completion_message, '-') FROM automation_execution_runs")
            .getString();
    };
    ASSERT_NO_FATAL_FAILURE(open_completed_run("Signed up."));
    ASSERT_TRUE(eventually([&] { return shows("Signed up."); }));

    ASSERT_TRUE(eventually([&] { return page(send_message("Sign up once more")) == json(true); }));
    ASSERT_TRUE(eventually([&] { return model.asked(test_support::kContinuationPlannerPrompt).size() == 1; }, 30s))
        << program->output();
    ASSERT_TRUE(eventually([&] {
        return page("const stop = button(document, 'Stop task'); if (stop) stop.click(); return !!stop;") == json(true);
    }));

    // Settled: nothing plays, the box takes text again, and the stop is shown.
    ASSERT_TRUE(eventually([&] {
        return page("return !button(document, 'Stop task') &&"
                    " !document.querySelector('textarea[aria-label=\"Message\"]').disabled;") == json(true) &&
               shown("stopped") == json(1);
    })) << page("return document.body.innerText;").value_or(json()).dump();
    // Whatever arrives late must not change it.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(shown("stopped"), json(1));
    EXPECT_EQ(shown("error"), json(0));
    EXPECT_EQ(shown("planning"), json(0));
    EXPECT_FALSE(shows("failed"));
    EXPECT_EQ(run_row(), "completed / Signed up.") << "the run was not reopened";
    screenshot("follow-up-stopped-while-planned");

    ASSERT_TRUE(page(send_message("Sign up once more, please")) == json(true));
    ASSERT_TRUE(eventually([&] { return shows("Signed up again."); }, 60s))
        << page("return document.body.innerText;").value_or(json()).dump() << program->output();
    EXPECT_EQ(model.asked(test_support::kContinuationPlannerPrompt).size(), 2u);
    EXPECT_EQ(model.asked(test_support::kSyntheticExecutorPrompt).size(), 1u);
    EXPECT_TRUE(eventually([&] { return run_row() == "completed / Signed up again."; })) << run_row();
    stop();
}

}  // namespace
}  // namespace window_test
