// A follow-up stopped while its continuation is planned, in the built program's
// window: whoever stops it (the window's own Stop, the remote bridge, a chat
// bot), the chat shows one stop, no planning card and nothing failed, the run
// keeps what it had, and the next message typed continues the run.

#include <atomic>
#include <map>
#include <string>

#include "support/mock_http_server.hpp"
#include "support/mock_websocket.hpp"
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

    // The stored status of the one run.
    std::string run_status() {
        SQLite::Database db(store_file(), SQLite::OPEN_READONLY, 5000);
        return db.execAndGet("SELECT status FROM automation_execution_runs").getString();
    }

    // The run header's status and duration ("completed 5m 0s"), and the status
    // the sidebar's row of the run shows.
    json header() {
        return page(
                   "const h = document.querySelector('.run-header'); if (!h) return null;"
                   " const d = h.querySelector('.run-header__duration');"
                   " return (h.querySelector('.badge').textContent + ' ' + (d ? d.textContent : '')).trim();")
            .value_or(json());
    }
    json sidebar_status() {
        return page(
                   "const row = document.querySelector('[data-run] .sidebar__row-main [aria-label]');"
                   " return row && row.getAttribute('aria-label');")
            .value_or(json());
    }

    std::string run_row() {
        SQLite::Database db(store_file(), SQLite::OPEN_READONLY, 5000);
        return db.execAndGet("SELECT status || ' / ' || ifnull(completion_message, '-') FROM automation_execution_runs")
            .getString();
    }

    // What the model holds until a stop cuts it short: the first follow-up's
    // plan (a second plan comes at once), or its first step.
    enum class Held { Plan, Step };

    // Starts the program with `environment` added and opens a completed run of
    // a saved plan in the chat.
    void open_a_finished_run(const std::map<std::string, std::string>& environment = {},
                             Held held = Held::Plan) {
        model.answer("You are a routing classifier", {R"({"classification": "continuation", "confidence": 0.9})"});
        if (held == Held::Plan) {
            model.answer_each(test_support::kContinuationPlannerPrompt,
                              {{.text = "(held)", .held = true}, {.text = "NAME: Again\n1. Press Submit"}});
            model.answer(test_support::kSyntheticExecutorPrompt, {"COMPLETE || done"});
        } else {
            model.answer(test_support::kContinuationPlannerPrompt, {"NAME: Again\n1. Press Submit"});
            model.answer_each(test_support::kSyntheticExecutorPrompt,
                              {{.text = "COMPLETE || done", .held = true}});
        }
        model.answer(test_support::kNoSystemPrompt, {"Signed up again."});
        auto full = environment;
        full.insert({{"VESTREL_SIM_DESKTOP", (test_support::suite_dir("desktop") / "fixtures" / "browser.json").string()},
                     {"VESTREL_ANTHROPIC_URL", model.base_url()}});
        ASSERT_NO_FATAL_FAILURE(start(full));
        ASSERT_TRUE(eventually([&] { return through_onboarding(); }));
        ASSERT_TRUE(invoke_tool(*program, "update_settings", claude_settings()));
        ASSERT_TRUE(invoke_tool(*program, "save_automation", {{"name", "Sign up"},
                                                              {"objective", "Sign up for the newsletter"},
                                                              {"steps", json::array()}}));
        ASSERT_NO_FATAL_FAILURE(open_completed_run("Signed up."));
        ASSERT_TRUE(eventually([&] { return shows("Signed up."); }));
    }

    // Sends a follow-up to the open run; returns once its plan is asked for,
    // which the model holds (10 s at most), and the chat shows the planning card.
    void plan_a_follow_up() {
        ASSERT_TRUE(eventually([&] { return page(send_message("Sign up once more")) == json(true); }));
        ASSERT_TRUE(eventually([&] { return model.asked(test_support::kContinuationPlannerPrompt).size() == 1; }, 30s))
            << program->output();
        ASSERT_TRUE(eventually([&] { return shown("planning") == json(1); }));
    }

    // Settled: nothing plays, the box takes text again, one stop is shown and
    // nothing is left planning, also after whatever arrives late.
    void expect_one_stop_and_nothing_planned() {
        ASSERT_TRUE(eventually([&] {
            return page("return !button(document, 'Stop task') &&"
                        " !document.querySelector('textarea[aria-label=\"Message\"]').disabled;") == json(true) &&
                   shown("stopped") == json(1) && shown("planning") == json(0);
        })) << page("return document.body.innerText;").value_or(json()).dump();
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(shown("stopped"), json(1));
        EXPECT_EQ(shown("planning"), json(0));
        EXPECT_EQ(shown("error"), json(0));
        EXPECT_FALSE(shows("failed"));
        EXPECT_EQ(run_row(), "completed / Signed up.") << "the run was not reopened";
    }

    test_support::RoutedClaude model;
};

TEST_F(FollowUpStopWindowTest, AStopWhileAFollowUpIsPlannedShowsOneStopAndTheNextMessageContinues) {
    ASSERT_NO_FATAL_FAILURE(open_a_finished_run());
    ASSERT_NO_FATAL_FAILURE(plan_a_follow_up());
    ASSERT_TRUE(eventually([&] {
        return page("const stop = button(document, 'Stop task'); if (stop) stop.click(); return !!stop;") == json(true);
    }));
    ASSERT_NO_FATAL_FAILURE(expect_one_stop_and_nothing_planned());
    screenshot("follow-up-stopped-while-planned");

    ASSERT_TRUE(page(send_message("Sign up once more, please")) == json(true));
    ASSERT_TRUE(eventually([&] { return shows("Signed up again."); }, 60s))
        << page("return document.body.innerText;").value_or(json()).dump() << program->output();
    EXPECT_EQ(model.asked(test_support::kContinuationPlannerPrompt).size(), 2u);
    EXPECT_EQ(model.asked(test_support::kSyntheticExecutorPrompt).size(), 1u);
    EXPECT_TRUE(eventually([&] { return run_row() == "completed / Signed up again."; })) << run_row();
    stop();
}

// The header of the open run says what the sidebar and the stored row say,
// not what the run was when opened: running while a follow-up of it acts,
// stopped with its new end once that follow-up is stopped.
TEST_F(FollowUpStopWindowTest, TheRunHeaderFollowsAFollowUpOfTheRunUntilItIsStopped) {
    ASSERT_NO_FATAL_FAILURE(open_a_finished_run({}, Held::Step));
    ASSERT_TRUE(eventually([&] { return header() == json("completed 5m 0s"); })) << header().dump();
    EXPECT_EQ(sidebar_status(), json("completed"));

    ASSERT_TRUE(eventually([&] { return page(send_message("Sign up once more")) == json(true); }));
    ASSERT_TRUE(model.wait_for(test_support::kSyntheticExecutorPrompt, 1)) << program->output();
    const auto seen = [&] {
        return run_status() + " / " + sidebar_status().dump() + " / " + header().dump();
    };
    ASSERT_TRUE(eventually([&] {
        return run_status() == "running" && sidebar_status() == json("running") &&
               header() == json("running");
    })) << seen();
    screenshot("run-header-during-a-follow-up");

    ASSERT_TRUE(eventually([&] {
        return page("const stop = button(document, 'Stop task'); if (stop) stop.click(); return !!stop;") ==
               json(true);
    }));
    const auto stopped = [&] {
        const json shown = header();
        return run_status() == "stopped" && sidebar_status() == json("stopped") && shown.is_string() &&
               shown.get<std::string>().starts_with("stopped ") && shown != json("stopped 5m 0s");
    };
    ASSERT_TRUE(eventually(stopped, 30s)) << seen();
    // Whatever arrives after the stop leaves it so.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(stopped()) << seen();
    screenshot("run-header-after-a-stopped-follow-up");
    stop();
}

TEST_F(FollowUpStopWindowTest, AFollowUpStoppedThroughTheRemoteBridgeWhilePlannedShowsOneStop) {
    ASSERT_NO_FATAL_FAILURE(open_a_finished_run());
    const auto status = page(page_command("get_remote_bridge_status"));
    ASSERT_TRUE(status && status->value("ok", false)) << status.value_or(json()).dump();
    const auto& bridge = status->at("value");
    test_support::WebSocketTestClient client;
    const auto connected = client.connect("ws://127.0.0.1:" + std::to_string(bridge.at("port").get<int>()) + "/");
    ASSERT_TRUE(connected) << connected.error();
    client.send(json{{"type", "auth"}, {"pairing_code", bridge.at("pairing_code")}}.dump());
    const auto paired = client.receive();
    ASSERT_TRUE(paired);
    ASSERT_EQ(json::parse(*paired).at("payload"), (json{{"success", true}})) << *paired;

    ASSERT_NO_FATAL_FAILURE(plan_a_follow_up());
    client.send(json{{"type", "stop_task"}}.dump());

    ASSERT_NO_FATAL_FAILURE(expect_one_stop_and_nothing_planned());
    screenshot("follow-up-stopped-from-the-bridge-while-planned");
    client.close();
    stop();
}

TEST_F(FollowUpStopWindowTest, AFollowUpStoppedByAChatBotWhilePlannedShowsOneStop) {
    // The chat service: no updates until the test sends "/stop" from an allowed user.
    constexpr const char* kToken = "123:bottoken";
    const std::string bot_path = std::string("/bot") + kToken;
    std::atomic<bool> stop_sent{false};
    std::atomic<bool> stop_delivered{false};
    test_support::MockHttpServer chat_service;
    chat_service.on("GET", bot_path + "/getUpdates", [&](const test_support::RecordedRequest&) {
        if (stop_sent && !stop_delivered.exchange(true)) {
            const json update{{"update_id", 1},
                              {"message",
                               {{"message_id", 1},
                                {"date", 0},
                                {"chat", {{"id", 5}, {"type", "private"}}},
                                {"from", {{"id", 5}, {"is_bot", false}, {"first_name", "Ann"}}},
                                {"text", "/stop"}}}};
            return test_support::MockResponse::json(200, json{{"ok", true}, {"result", json::array({update})}}.dump());
        }
        auto nothing = test_support::MockResponse::json(200, R"({"ok":true,"result":[]})");
        nothing.delay = 100ms;
        return nothing;
    });
    chat_service.on("POST", bot_path + "/sendMessage", test_support::MockResponse::json(200, R"({"ok":true})"));

    ASSERT_NO_FATAL_FAILURE(open_a_finished_run({{"VESTREL_TELEGRAM_URL", chat_service.base_url()}}));
    const json done{{"ok", true}, {"value", nullptr}};
    ASSERT_EQ(page(page_command("set_telegram_allowed_users", {{"userIds", "5"}})), done);
    ASSERT_EQ(page(page_command("set_telegram_bot_token", {{"token", kToken}})), done);
    ASSERT_TRUE(chat_service.wait_for_requests(1, 15s)) << "the bot polls";

    ASSERT_NO_FATAL_FAILURE(plan_a_follow_up());
    stop_sent = true;
    ASSERT_TRUE(eventually([&] {
        for (const auto& request : chat_service.requests())
            if (request.path() == bot_path + "/sendMessage" && request.body.find("Task stopped.") != std::string::npos)
                return true;
        return false;
    })) << program->output();

    ASSERT_NO_FATAL_FAILURE(expect_one_stop_and_nothing_planned());
    screenshot("follow-up-stopped-by-a-chat-bot-while-planned");
    stop();
}

}  // namespace
}  // namespace window_test
