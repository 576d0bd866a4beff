/*
 * Drives another process's web page over WebKit's remote debugging WebSocket. connect polls the
 * server's start page for a socket path, opens it, and reads until a page target is announced. run
 * evaluates the script as an async function and awaits its promise. call_page wraps each command
 * in Target.sendMessageToTarget and matches the reply by id. next_message is the only reader of
 * the socket and keeps page_target_ current, so any wait may change the target.
 */
#include "support/remote_page.hpp"

#include <thread>

#include "net/http_client.hpp"

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// The first web view's socket path ("/socket/1/1/WebPage") once the debugging
// server's start page lists one; the first is the main window's. Connecting before that
// can crash the debugged process, so nothing connects earlier.
std::optional<std::string> listed_web_view(std::uint16_t port) {
    auto listing = net::http::send({.method = "GET",
                                    .url = "http://127.0.0.1:" + std::to_string(port) + "/",
                                    .headers = {},
                                    .body = {},
                                    .timeout = std::chrono::seconds(2)});
    if (!listing || !listing->ok()) return std::nullopt;
    // Takes the text from the first "/socket/" through the following "/WebPage"; a body containing
    // "/socket/1/1/WebPage" gives that path. If "/socket/" is absent, start is npos, the second
    // find fails too, and both checks catch it.
    const auto start = listing->body.find("/socket/");
    const auto end = listing->body.find("/WebPage", start);
    if (start == std::string::npos || end == std::string::npos) return std::nullopt;
    return listing->body.substr(start, end + std::string_view("/WebPage").size() - start);
}

std::chrono::milliseconds left(Clock::time_point deadline) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

}  // namespace

core::Result<std::unique_ptr<RemotePage>> RemotePage::connect(std::uint16_t port,
                                                                    std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string last_error = "no web view listed";
    while (Clock::now() < deadline) {
        const auto socket_path = listed_web_view(port);
        if (!socket_path) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        std::unique_ptr<RemotePage> remote(new RemotePage);
        const std::string url = "ws://127.0.0.1:" + std::to_string(port) + *socket_path;
        // A failed connect keeps its error for the final message and retries from a fresh listing.
        if (auto connected = remote->socket_.connect(url, left(deadline)); !connected) {
            last_error = connected.error();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        // If the socket closes or time runs out before a page target is announced, the outer loop
        // starts over with a new listing and a new RemotePage.
        while (remote->page_target_.empty() && !remote->socket_.closed() && Clock::now() < deadline) {
            remote->next_message(deadline);
        }
        if (!remote->page_target_.empty()) return remote;
    }
    return core::fail("remote debugging on port " + std::to_string(port) + ": " + last_error);
}

core::Result<json> RemotePage::run(const std::string& body, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    // The value travels as JSON text, so that it survives the debugging server's own
    // rendering of objects unchanged.
    const std::string expression =
        "(async () => {\n" + body + "\n})().then(v => JSON.stringify(v === undefined ? null : v))";
    // Runtime.evaluate answers with the promise as a remote object. Its objectId goes to
    // Runtime.awaitPromise with returnByValue, so the resolved JSON string arrives as a plain
    // value.
    auto promise = call_page("Runtime.evaluate", {{"expression", expression}}, deadline);
    if (!promise) return core::fail(promise.error());
    auto settled = call_page(
        "Runtime.awaitPromise",
        {{"promiseObjectId", (*promise)["result"].value("objectId", "")}, {"returnByValue", true}}, deadline);
    if (!settled) return core::fail(settled.error());
    const json& value = (*settled)["result"];
    if (!value.contains("value") || !value["value"].is_string())
        return core::fail("page gave no value: " + value.dump());
    return json::parse(value["value"].get<std::string>());
}

core::Result<json> RemotePage::call_page(const std::string& method, json params,
                                            Clock::time_point deadline) {
    while (page_target_.empty() && next_message(deadline)) {
    }
    if (page_target_.empty()) return core::fail("the page has no debugging target");
    // Ids count up from 1 per RemotePage. The outer and inner messages share the id, but only the
    // inner reply, carried in Target.dispatchMessageFromTarget, is matched.
    const int id = next_id_++;
    const json inner{{"id", id}, {"method", method}, {"params", std::move(params)}};
    socket_.send(json{{"id", id},
                      {"method", "Target.sendMessageToTarget"},
                      {"params", {{"targetId", page_target_}, {"message", inner.dump()}}}}
                     .dump());
    while (auto message = next_message(deadline)) {
        if (message->value("method", "") != "Target.dispatchMessageFromTarget") continue;
        auto reply = json::parse((*message)["params"].value("message", ""), nullptr, false);
        // Inner messages that do not parse, and replies to other ids, are skipped, as are outer
        // messages of any other method.
        if (!reply.is_object() || reply.value("id", 0) != id) continue;
        if (reply.contains("error")) return core::fail(method + " failed: " + reply["error"].dump());
        const json& result = reply["result"];
        if (result.value("wasThrown", false)) {
            return core::fail("page threw: " + result["result"].value("description", result.dump()));
        }
        return result;
    }
    return core::fail(method + " got no answer from the page in time");
}

std::optional<json> RemotePage::next_message(Clock::time_point deadline) {
    auto text = socket_.receive(left(deadline));
    if (!text) return std::nullopt;
    auto message = json::parse(*text, nullptr, false);
    // Text that is not a JSON object gives an empty object, not nullopt, so callers keep reading;
    // nullopt only means nothing came in time or the connection ended.
    if (!message.is_object()) return json::object();
    const std::string method = message.value("method", "");
    if (method == "Target.targetCreated") {
        const json& info = message["params"]["targetInfo"];
        if (info.value("type", "") == "page") page_target_ = info.value("targetId", "");
    } else if (method == "Target.targetDestroyed" &&
               message["params"].value("targetId", "") == page_target_) {
        page_target_.clear();
    }
    return message;
}

}  // namespace test_support
