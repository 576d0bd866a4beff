/*
 * Tests PageBridge, which takes JSON messages posted by a page and checks each one against its
 * caller (a label, an allowed flag and an optional key). It then either answers a shell command
 * from the app description, passes a program command to a handler, emits an event on the shared
 * AppHandle, or opens a link through an opener. The fixture's call turns whatever the bridge
 * replies into the string reply_envelope builds: ok first, then value or error. The handler echoes
 * its arguments and fails for the command "fails". The opener fails for any URI containing
 * "nohandler". The last two tests cover reply_envelope on its own.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "context/built_in_context.hpp"
#include "platform/shell/page_bridge.hpp"

namespace platform::shell {
namespace {

using nlohmann::json;

// Keeps the command name and the checked arguments as the handler received them, including
// repeated_keys, so tests can see what got past the bridge.
struct Delivered {
    std::string name;
    core::json_parse::CheckedJson args;
};

class PageBridgeTest : public ::testing::Test {
protected:
    // Calls the bridge and returns the envelope the page would receive.
    std::string call(const std::string& message, PageCaller caller = {"main", true}) {
        // The optional stays empty if the bridge never calls the reply, and the EXPECT_TRUE then
        // reports the message. In these tests the reply has to arrive before handle returns.
        std::optional<std::string> envelope;
        bridge.handle(message, caller, [&](core::Result<nlohmann::ordered_json>&& answer) { envelope = reply_envelope(answer); });
        EXPECT_TRUE(envelope.has_value()) << message;
        return envelope.value_or("");
    }

    // The bridge holds this same handle, which is how the event test's listener receives what the
    // page emits.
    std::shared_ptr<core::AppHandle> handle = std::make_shared<core::AppHandle>();
    std::vector<Delivered> delivered;
    std::vector<std::string> opened;
    PageBridge bridge{context::built_in_context().app, handle,
                      [this](const std::string& name, const core::json_parse::CheckedJson& args,
                             CommandReply reply) {
                          delivered.push_back({name, args});
                          // Returning the reply call ends the handler here, so a failing command
                          // is answered exactly once and never also gets the echo.
                          if (name == "fails") return reply(core::fail("Automation not found"));
                          // Echoing args.value shows the arguments exactly as parsed. A message
                          // without "args" comes through as an empty object.
                          reply(json{{"echo", args.value}});
                      },
                      [this](const std::string& uri) -> core::Result<void> {
                          if (uri.find("nohandler") != std::string::npos) return core::fail("Failed to open " + uri);
                          opened.push_back(uri);
                          return {};
                      }};
};

TEST_F(PageBridgeTest, ProgramCommandsReachTheHandlerAndAnswerInTheEnvelope) {
    // The echoed value keeps the message's own argument keys inside the envelope.
    EXPECT_EQ(call(R"({"cmd":"get_automation","args":{"automationId":7}})"),
              R"({"ok":true,"value":{"echo":{"automationId":7}}})");
    EXPECT_EQ(call(R"({"cmd":"fails","args":{}})"), R"({"ok":false,"error":"Automation not found"})");
    EXPECT_EQ(call(R"({"cmd":"no_args"})"), R"({"ok":true,"value":{"echo":{}}})");
    // All three commands reached the handler, including the one that failed, because a "main"
    // caller with the allowed flag set may call program commands.
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[0].name, "get_automation");
}

TEST_F(PageBridgeTest, KeysTheMessageRepeatsInsideItsArgumentsReachTheHandler) {
    // "interval" repeats inside args.settings and "a" repeats in a field outside args. Only the
    // first is reported, with its object path taken relative to args.
    call(R"({"cmd":"update_settings","args":{"settings":{"interval":"5","interval":"6"}},"other":{"a":1,"a":2}})");
    ASSERT_EQ(delivered.size(), 1u);
    const auto& repeats = delivered[0].args.repeated_keys;
    ASSERT_EQ(repeats.size(), 1u) << "repeats outside the arguments stay behind";
    EXPECT_EQ(repeats[0].object_path, std::vector<std::string>{"settings"});
    EXPECT_EQ(repeats[0].key, "interval");
}

TEST_F(PageBridgeTest, RefusesWhatTheCallerMayNotCall) {
    // Traced: a caller whose allowed flag is false is refused even the app-version shell command,
    // as is a "popup" caller with the flag set. The updater and window-resize commands are refused
    // even to "main". A non-string cmd, an array at the root, truncated JSON and a nesting 30000
    // arrays deep are all reported as malformed.
    const struct {
        std::string message;
        PageCaller caller;
        std::string error;
    } cases[] = {
        {R"({"cmd":"get_automation"})", {"main", false}, "Command get_automation not allowed by ACL"},
        {R"({"cmd":"plugin:app|version"})", {"main", false}, "Command plugin:app|version not allowed by ACL"},
        {R"({"cmd":"plugin:app|version"})", {"popup", true}, "Command plugin:app|version not allowed by ACL"},
        {R"({"cmd":"plugin:updater|check"})", {"main", true}, "Command plugin:updater|check not allowed by ACL"},
        {R"({"cmd":"plugin:window|set_size"})", {"main", true}, "Command plugin:window|set_size not allowed by ACL"},
        {R"({"cmd":42})", {"main", true}, "Malformed command message"},
        {R"(["get_automation"])", {"main", true}, "Malformed command message"},
        {R"({"cmd":"get_autom)", {"main", true}, "Malformed command message"},
        {R"({"cmd":"get_automation","args":)" + std::string(30000, '[') + std::string(30000, ']') + "}",
         {"main", true},
         "Malformed command message"},
    };
    for (const auto& c : cases) {
        // The expected envelope is built with ordered_json so its keys come out in the same order,
        // ok then error, as the bridge's.
        EXPECT_EQ(call(c.message, c.caller), nlohmann::ordered_json({{"ok", false}, {"error", c.error}}).dump()) << c.message;
    }
    // No refused or malformed message reached the handler.
    EXPECT_TRUE(delivered.empty());
}

// A window that handed its page a key answers only messages carrying it: a
// frame of another origin inside the page posts to the same handler.
TEST_F(PageBridgeTest, AKeyedPageIsAnsweredOnlyWithItsKey) {
    // The third field is the key this window handed its page.
    const PageCaller keyed{"main", true, "k-7f3a"};
    const std::string refused = R"({"ok":false,"error":"Command get_automation not allowed by ACL"})";
    // Only the exact string matches. A missing key, a key one character short, an array holding
    // the key and null all get the same ACL refusal as a caller without rights.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"cmd":"get_automation","args":{},"key":"k-7f3a"})", R"({"ok":true,"value":{"echo":{}}})"},
        {R"({"cmd":"get_automation","args":{}})", refused},
        {R"({"cmd":"get_automation","args":{},"key":"k-7f3"})", refused},
        {R"({"cmd":"get_automation","args":{},"key":["k-7f3a"]})", refused},
        {R"({"cmd":"get_automation","args":{},"key":null})", refused},
    };
    for (const auto& [message, envelope] : cases) EXPECT_EQ(call(message, keyed), envelope) << message;
    // Only the first message, the one carrying the key, was delivered.
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(PageBridgeTest, ShellCommandsAnswerFromTheContext) {
    // These commands are answered from built_in_context's app description without calling the
    // handler.
    EXPECT_EQ(call(R"({"cmd":"plugin:app|name"})"), R"({"ok":true,"value":"Vestrel"})");
    EXPECT_EQ(call(R"({"cmd":"plugin:app|version"})"), R"({"ok":true,"value":"0.0.1"})");
    EXPECT_EQ(call(R"({"cmd":"plugin:app|identifier"})"), R"({"ok":true,"value":"com.vestrel.dev"})");
    // Granted but not offered by this shell.
    EXPECT_EQ(call(R"({"cmd":"plugin:window|title"})"),
              R"({"ok":false,"error":"Command plugin:window|title not found"})");
    // Even the window-title command that is not found stays out of the handler.
    EXPECT_TRUE(delivered.empty());
}

TEST_F(PageBridgeTest, PageEmittedEventsReachNativeListeners) {
    std::vector<json> received;
    // The listener is registered on the same handle the bridge emits to.
    handle->listen("stop_automation_request", [&](const json& payload) { received.push_back(payload); });
    // An emit answers with a null value, and the payload has reached the listener by the time call
    // returns.
    EXPECT_EQ(call(R"({"cmd":"plugin:event|emit","args":{"event":"stop_automation_request","payload":"now"}})"),
              R"({"ok":true,"value":null})");
    EXPECT_EQ(received, std::vector<json>{"now"});
    // Without "event" the error names the argument and the short command name, with no
    // "plugin:event|" prefix.
    EXPECT_EQ(call(R"({"cmd":"plugin:event|emit","args":{}})"),
              R"({"ok":false,"error":"invalid args `event` for command `emit`"})");
}

// Traced: https, mailto and an upper-case HTTP scheme reach the opener. file, javascript, the
// app's own scheme and an https URL with nothing after the scheme are refused with "Not allowed".
// An allowed URL that the opener fails on returns the opener's own message.
TEST_F(PageBridgeTest, OpensOnlyWebMailAndPhoneLinks) {
    const struct {
        std::string path;
        std::string envelope;
    } cases[] = {
        {"https://example.org/docs", R"({"ok":true,"value":null})"},
        {"mailto:someone@example.org", R"({"ok":true,"value":null})"},
        {"HTTP://example.org/", R"({"ok":true,"value":null})"},
        {"file:///etc/passwd", R"({"ok":false,"error":"Not allowed to open file:///etc/passwd"})"},
        {"javascript:alert(1)", R"j({"ok":false,"error":"Not allowed to open javascript:alert(1)"})j"},
        {"vestrel://localhost/index.html", R"({"ok":false,"error":"Not allowed to open vestrel://localhost/index.html"})"},
        {"https://", R"({"ok":false,"error":"Not allowed to open https://"})"},
        {"https://nohandler.example/", R"({"ok":false,"error":"Failed to open https://nohandler.example/"})"},
    };
    for (const auto& c : cases) {
        // Building the message with json escapes whatever characters a path holds.
        EXPECT_EQ(call(json({{"cmd", "plugin:shell|open"}, {"args", {{"path", c.path}}}}).dump()), c.envelope) << c.path;
    }
    // Only the three allowed links were opened; the "nohandler" one was refused by the opener and
    // so not recorded.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/docs", "mailto:someone@example.org",
                                                 "HTTP://example.org/"}));
    // A path that is not a string fails argument checking before any scheme check.
    EXPECT_EQ(call(R"({"cmd":"plugin:shell|open","args":{"path":7}})"),
              R"({"ok":false,"error":"invalid args `path` for command `open`"})");
}

TEST(ReplyEnvelope, KeepsTheAnswersKeyOrder) {
    // The keys are inserted in an order that is not alphabetical, so a match shows the envelope
    // keeps insertion order.
    nlohmann::ordered_json record;
    record["id"] = 7;
    record["name"] = "Daily report";
    record["created_at"] = nullptr;
    EXPECT_EQ(reply_envelope(record), R"({"ok":true,"value":{"id":7,"name":"Daily report","created_at":null}})");
}

TEST(ReplyEnvelope, InvalidUtf8DoesNotCostTheAnswer) {
    // An error message holding a byte that is not valid UTF-8 must still yield an envelope, with
    // that byte replaced.
    EXPECT_EQ(reply_envelope(core::fail("bad \xff byte")), "{\"ok\":false,\"error\":\"bad \xEF\xBF\xBD byte\"}");
}

}  // namespace
}  // namespace platform::shell
