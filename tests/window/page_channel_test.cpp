/*
 * Tests the channel between the window's page and native code through the page's `vestrel` script
 * message handler. The helpers build script bodies that `page()` runs in the page, so each check
 * compares the reply envelope, either `{ok, value}` or `{ok, error}`. The fixture installs a
 * command handler with a fixed behaviour for each test command name. The tests cover replies that
 * arrive late or never, events in both directions, navigation attempts, a foreign page's calls and
 * the real command dispatcher's argument checks.
 */
#include <thread>

#include "commands/command_dispatcher.hpp"
#include "configuration/state.hpp"
#include "core/runtime.hpp"

#include "window/window_fixture.hpp"

namespace window_test {
namespace {

using nlohmann::json;

// Posts `message` (a script value) and returns the envelope.
std::string post_value(const std::string& message) {
    // postMessage resolves to the reply as JSON text, so the script parses it and the parsed
    // object becomes the value `page()` returns.
    return "const reply = await window.webkit.messageHandlers.vestrel.postMessage(" + message +
           "); return JSON.parse(reply);";
}

// Posts {cmd, args} the way the front end's bridge does.
std::string post(const std::string& cmd, const json& args = json::object()) {
    // The dumped JSON, e.g. {"args":{},"cmd":"echo"}, is also a valid script object literal, so
    // the page posts an object rather than a string.
    return post_value(json{{"cmd", cmd}, {"args", args}}.dump());
}

// Posts the message as JSON text, which may say what a script object cannot.
std::string post_text(const std::string& message_text) { return post_value(json(message_text).dump()); }

class PageChannelTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A fatal failure in the base SetUp means the shell may not be usable, so no handler is
        // installed on it.
        if (HasFatalFailure()) return;
        shell->on_page_command([](const std::string& name, const core::json_parse::CheckedJson& args,
                                  platform::shell::CommandReply reply) {
            // Returns the checked arguments unchanged, so the page can see that non-ASCII text
            // survives both directions.
            if (name == "echo") return reply(json{{"args", args.value}});
            if (name == "fails") return reply(core::fail("Automation not found"));
            if (name == "answers_later") {
                // The reply is moved into a detached thread and sent 50 ms after the handler has
                // returned, from another thread.
                std::thread([reply = std::move(reply)]() mutable {
                    std::this_thread::sleep_for(50ms);
                    reply(json("late"));
                }).detach();
                return;
            }
            if (name == "forgets_to_answer") return;  // the reply is dropped unsent
            // Any other name gets this refusal, which matches the error texts the dispatcher test
            // expects for unknown commands.
            reply(core::fail("Command " + name + " not found"));
        });
    }
};

TEST_F(PageChannelTest, PageCommandsGetTheirAnswers) {
    const struct {
        std::string cmd;
        json args;
        json envelope;
    } cases[] = {
        {"echo", {{"automationId", 7}, {"name", "Grüße"}}, {{"ok", true}, {"value", {{"args", {{"automationId", 7}, {"name", "Grüße"}}}}}}},
        {"fails", json::object(), {{"ok", false}, {"error", "Automation not found"}}},
        {"answers_later", json::object(), {{"ok", true}, {"value", "late"}}},
        {"forgets_to_answer", json::object(), {{"ok", false}, {"error", "The command ended without an answer"}}},
        {"plugin:app|version", json::object(), {{"ok", true}, {"value", "0.0.1"}}},
        {"plugin:updater|check", json::object(), {{"ok", false}, {"error", "Command plugin:updater|check not allowed by ACL"}}},
        {"plugin:window|set_size", json::object(), {{"ok", false}, {"error", "Command plugin:window|set_size not allowed by ACL"}}},
    };
    // Each case waits for the front end first, because a page that is still loading could answer
    // with errors unrelated to the command.
    drive([&] {
        ASSERT_TRUE(eventually([&] { return front_end_ready(); }));
        // The "plugin:" names would get "not found" from the handler above, so the version answer
        // and the ACL refusals come from outside this handler.
        for (const auto& c : cases) EXPECT_EQ(page(post(c.cmd, c.args)), c.envelope) << c.cmd;
    });
}

TEST_F(PageChannelTest, NativeEventsReachThePageListener) {
    drive([&] {
        ASSERT_TRUE(eventually([&] { return front_end_ready(); }));
        ASSERT_TRUE(page("window.__seen = []; window.__vestrelDispatch = (e, p) => window.__seen.push([e, p]);"
                         " return true;"));
        // One object payload and one string payload holding quotes and </script> check that
        // arbitrary text reaches the page listener unchanged.
        shell->handle()->emit("automation_stopped", {{"timestamp", "2026-12-13T09:00:00+00:00"}});
        shell->handle()->emit("terminal-output", "line with \"quotes\" and </script>");
        // Emission is not awaited, so the test polls until both entries exist before comparing
        // their order and contents.
        ASSERT_TRUE(eventually([&] { return page("return window.__seen.length;") == json(2); }));
        EXPECT_EQ(page("return window.__seen;"),
                  json::parse(R"([["automation_stopped", {"timestamp": "2026-12-13T09:00:00+00:00"}],
                                  ["terminal-output", "line with \"quotes\" and </script>"]])"));
    });
}

TEST_F(PageChannelTest, PageEventsReachNativeListeners) {
    std::atomic<int> received = 0;
    shell->handle()->listen("stop_automation_request", [&](const json& payload) {
        // Only the page's payload counts, so the test can demand exactly one delivery after
        // `drive` returns.
        if (payload == "from the page") ++received;
    });
    drive([&] {
        ASSERT_TRUE(eventually([&] { return front_end_ready(); }));
        // The emit command answers ok with a null value once the event has been handed to native
        // listeners.
        EXPECT_EQ(page(post("plugin:event|emit", {{"event", "stop_automation_request"}, {"payload", "from the page"}})),
                  json({{"ok", true}, {"value", nullptr}}));
    });
    EXPECT_EQ(received, 1);
}

// The page cannot take the window elsewhere: a script, a clicked link or a
// form aimed at another origin leaves the application's page in place.
TEST_F(PageChannelTest, TheOwnPageCannotNavigateAway) {
    drive([&] {
        ASSERT_TRUE(eventually([&] { return front_end_ready(); }));
        const auto origin = page("return location.origin;");
        ASSERT_TRUE(origin);
        for (const std::string attempt : {
                 "location.href = 'http://remote.invalid/';",
                 "const a = document.createElement('a'); a.href = 'https://remote.invalid/'; document.body.append(a); "
                 "a.click();",
                 "const f = document.createElement('form'); f.action = 'http://remote.invalid/'; "
                 "document.body.append(f); f.submit();",
             }) {
            ASSERT_TRUE(page(attempt + " return true;")) << attempt;
            // A navigation that was let through would take effect after the script returned, so a
            // fixed wait precedes the origin check.
            std::this_thread::sleep_for(500ms);
            EXPECT_EQ(page("return location.origin;"), *origin) << attempt;
            // A navigation that swapped the document would also remove the mounted front end,
            // which this check would catch.
            EXPECT_TRUE(front_end_ready()) << attempt;
        }
    });
}

TEST_F(PageChannelTest, AForeignPageInTheWindowMayCallNothing) {
    // The application's own page calls commands of its own at start; only the
    // foreign page's call must not arrive.
    int delivered = 0;
    // This handler replaces the fixture's handler and answers everything with true, so any refusal
    // must come from the channel itself.
    shell->on_page_command([&](const std::string& name, const core::json_parse::CheckedJson&,
                               platform::shell::CommandReply reply) {
        if (name == "echo") ++delivered;
        reply(json(true));
    });
    drive([&] {
        ASSERT_TRUE(eventually([&] { return front_end_ready(); }));
        on_ui([&] {
            // Loads foreign HTML under a remote base URL into the "main" web view, on the UI
            // thread.
            webkit_web_view_load_html(platform::shell::native_web_view(*shell, "main"),
                                      "<p>elsewhere</p>", "http://remote.invalid/");
        });
        ASSERT_TRUE(eventually([&] { return page("return location.host;") == json("remote.invalid"); }));
        EXPECT_EQ(page(post("echo")), json({{"ok", false}, {"error", "Command echo not allowed by ACL"}}));
        EXPECT_EQ(page(post("plugin:app|version")),
                  json({{"ok", false}, {"error", "Command plugin:app|version not allowed by ACL"}}));

        // Nor does it hear the application's events.
        ASSERT_TRUE(page("window.__seen = 0; window.__vestrelDispatch = () => window.__seen++; return true;"));
        shell->handle()->emit("automation_stopped", json::object());
        // The check is for the absence of an event, which polling cannot show, so a fixed wait is
        // used instead.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(page("return window.__seen;"), json(0));
    });
    // The count is checked after `drive` returns, when every echo call the foreign page made would
    // already have arrived.
    EXPECT_EQ(delivered, 0);
}

// The whole way: page, script message handler, page bridge, the application's
// command registry, and back.
TEST_F(WindowTest, PageCommandsReachTheCommandRegistry) {
    core::Runtime runtime{1};
    configuration::state::AppState state;  // no database opened
    // The real dispatcher replaces any handler, so the error texts below come from the command
    // registry and its argument checks.
    shell->on_page_command(commands::command_dispatcher(*shell->handle(), state, runtime));
    drive([&] {
        ASSERT_TRUE(eventually([&] { return front_end_ready(); }));
        const auto tools = page(post("get_detected_cli_tools"));
        ASSERT_TRUE(tools.has_value()) << tools.error();
        EXPECT_EQ((*tools)["ok"], true) << *tools;
        EXPECT_TRUE((*tools)["value"].is_array()) << *tools;

        // An empty args object lacks `automationId`, so argument parsing refuses the call before
        // the command runs.
        EXPECT_EQ(page(post("play_automation")),
                  json({{"ok", false},
                        {"error", "invalid args `automationId` for command `play_automation`: command "
                                  "play_automation missing required key automationId"}}));
        EXPECT_EQ(page(post("no_such_command")), json({{"ok", false}, {"error", "Command no_such_command not found"}}));
    });
}

// A field given twice is refused with the text every other caller gets.
TEST_F(WindowTest, ARepeatedFieldInAPageMessageIsRefused) {
    core::Runtime runtime{1};
    configuration::state::AppState state;
    shell->on_page_command(commands::command_dispatcher(*shell->handle(), state, runtime));
    drive([&] {
        ASSERT_TRUE(eventually([&] { return front_end_ready(); }));
        // Only JSON text can hold a repeated key; as a script literal the later value would
        // silently replace the earlier one.
        EXPECT_EQ(page(post_text(R"({"cmd": "update_settings", "args": {"settings": {"interval": "5", "interval": "6"}}})")),
                  json({{"ok", false},
                        {"error", "invalid args `settings` for command `update_settings`: duplicate field `interval`"}}));
        EXPECT_EQ(page(post_text(R"({"cmd": "play_automation", "args": {"automationId": 1, "automationId": 2}})")),
                  json({{"ok", false},
                        {"error", "invalid args `automationId` for command `play_automation`: duplicate field `automationId`"}}));
        // Well-formed text on the same path is still accepted, so the refusals above come from the
        // duplicates alone.
        EXPECT_EQ(page(post_text(R"({"cmd": "plugin:app|version", "args": {}})")), json({{"ok", true}, {"value", "0.0.1"}}));
    });
}

}  // namespace
}  // namespace window_test
