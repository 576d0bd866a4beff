// Console capture against a loopback target list and a scripted debugger socket.
#include "engine/browser_console/browser_console.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/browser_console/module_log.hpp"
#include "support/free_port.hpp"
#include "support/log_capture.hpp"
#include "support/mock_http_server.hpp"
#include "support/mock_websocket.hpp"
#include "support/scoped_env.hpp"

namespace {

namespace console = engine::browser_console;
using nlohmann::json;
using test_support::MockResponse;

// Checks how console errors are fetched from a browser debugger. A mock HTTP server serves the
// target list at /json under the URL held in VESTREL_DEVTOOLS_URL, and a scripted WebSocket server
// answers the debugger requests. Discovery picks a page target, a Runtime.evaluate request reads
// the collected messages, and the list is formatted with a cap per message and one for the whole.
// capture_reply builds the reply a fetch expects, with the message list encoded as a JSON string
// inside result.result.value.
std::string capture_reply(int id, const std::vector<std::string>& messages) {
    return json{{"id", id}, {"result", {{"result", {{"type", "string"}, {"value", json(messages).dump()}}}}}}.dump();
}

class ConsoleCapture : public testing::Test {
protected:
    void SetUp() override {
        // The first three targets must be passed over: a service worker, a page without a debugger
        // URL and a page whose debugger URL is not on loopback. Only the fourth points at the mock
        // socket.
        targets.on("GET", "/json",
                   MockResponse::json(200, json::array({{{"type", "service_worker"}, {"webSocketDebuggerUrl", "ws://127.0.0.1:1/sw"}},
                                                        {{"type", "page"}},
                                                        {{"type", "page"}, {"webSocketDebuggerUrl", "ws://203.0.113.7:9222/p"}},
                                                        {{"type", "page"}, {"webSocketDebuggerUrl", socket.url("/devtools/page/A")}}})
                                               .dump()));
    }

    test_support::MockHttpServer targets;
    test_support::MockWebSocketServer socket;
    test_support::ScopedEnv env{{"VESTREL_DEVTOOLS_URL", targets.base_url()}};
    test_support::LogCapture log{console::logger()};
};

TEST_F(ConsoleCapture, TheFirstLoopbackPageTargetIsUsed) {
    EXPECT_EQ(console::discover_debug_ws_url(), socket.url("/devtools/page/A"));
}

TEST_F(ConsoleCapture, EventsBeforeTheReplyAreSkipped) {
    // Pushes an event before the reply; the fetch must skip it and format the answer to request 1.
    socket.on_message([&](const std::string& request) -> std::optional<std::string> {
        const json sent = json::parse(request);
        EXPECT_EQ(sent["id"], 1);
        EXPECT_EQ(sent["params"]["returnByValue"], true);
        socket.send_all(R"({"method":"Runtime.consoleAPICalled","params":{}})");
        return capture_reply(1, {"boom"});
    });
    EXPECT_EQ(console::get_console_errors(), "Browser console errors (1):\n1. boom\n");
    EXPECT_EQ(socket.handshakes().at(0).target, "/devtools/page/A");
}

TEST_F(ConsoleCapture, ClearingSendsTheClearExpressionWithoutWaiting) {
    EXPECT_TRUE(console::clear_console_errors());
    // Clearing returns once the request is sent, so the test waits until the socket has received
    // it. This request carries id 2.
    ASSERT_TRUE(socket.wait_for_messages(1));
    EXPECT_EQ(socket.received().at(0),
              R"({"id":2,"method":"Runtime.evaluate","params":{"expression":"window.__dorvanConsoleErrors = []","returnByValue":true}})");
}

TEST_F(ConsoleCapture, FailuresAreLoggedAndGiveNothing) {
    struct Case {
        std::string reply;
        std::string logged;  // empty: nothing logged
    };
    // Only a reply that is not JSON is logged. An empty list, a list of non-strings and a result
    // without a value all give nothing without a log line.
    const Case cases[] = {
        {"not json", "CDP console fetch failed: JSON parse error: "},
        {capture_reply(1, {}), ""},
        {R"({"id":1,"result":{"result":{"value":"[1,2]"}}})", ""},
        {R"({"id":1,"result":{}})", ""},
    };
    for (const auto& c : cases) {
        socket.on_message([&](const std::string&) { return std::optional<std::string>(c.reply); });
        // Counting lines before and after each call isolates the lines that this case adds.
        const auto before = log.lines().size();
        EXPECT_EQ(console::get_console_errors(), std::nullopt) << c.reply;
        const auto lines = log.lines();
        if (c.logged.empty()) {
            EXPECT_EQ(lines.size(), before) << c.reply;
        } else {
            ASSERT_EQ(lines.size(), before + 1) << c.reply;
            EXPECT_NE(lines.back().find(c.logged), std::string::npos) << lines.back();
        }
    }
}

// No handler is set, so the socket never answers; the fetch must give up within five seconds and
// log a timeout.
TEST_F(ConsoleCapture, ASilentDebuggerEndsAtTheReplyLimit) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(console::get_console_errors(), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_NE(log.lines().back().find("CDP console fetch failed: CDP response timeout"), std::string::npos);
}

TEST(ConsoleCaptureOffline, NoBrowserGivesNothingAndNoLogLine) {
    test_support::LogCapture log{console::logger()};
    const std::string closed = "http://127.0.0.1:" + std::to_string(test_support::free_loopback_port());
    // A closed loopback port and a non-loopback endpoint both give nothing from a fetch and false
    // from a clear, and neither writes a log line.
    for (const std::string& endpoint : {closed, std::string("http://203.0.113.7:9222")}) {
        test_support::ScopedEnv env{{"VESTREL_DEVTOOLS_URL", endpoint}};
        EXPECT_EQ(console::get_console_errors(), std::nullopt) << endpoint;
        EXPECT_FALSE(console::clear_console_errors()) << endpoint;
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST(ConsoleErrorList, MessagesAndTheWholeAreBounded) {
    EXPECT_EQ(console::format_console_errors({}), "");
    EXPECT_EQ(console::format_console_errors({"a", "b"}), "Browser console errors (2):\n1. a\n2. b\n");
    // A message is cut to 500 bytes without splitting a character. 499 x plus é is 501 bytes and é
    // would cross byte 500, so only the 499 x remain.
    EXPECT_EQ(console::format_console_errors({std::string(600, 'x')}),
              "Browser console errors (1):\n1. " + std::string(500, 'x') + "\n");
    EXPECT_EQ(console::format_console_errors({std::string(499, 'x') + "é"}),
              "Browser console errors (1):\n1. " + std::string(499, 'x') + "\n");
    // Twenty lines of 400 y each run past the cap, so the text is cut to exactly 6000 bytes and
    // the truncated note is added after that.
    const std::string long_list = console::format_console_errors(std::vector<std::string>(20, std::string(400, 'y')));
    EXPECT_TRUE(long_list.ends_with("\n... (truncated)"));
    EXPECT_EQ(long_list.size(), 6'000 + std::string_view("\n... (truncated)").size());
}

}  // namespace
