/*
 * Reads and clears the script errors recorded in a local browser page over the Chrome DevTools
 * Protocol. discover_debug_ws_url asks the configured loopback endpoint for its targets.
 * fetch_console_errors_via_cdp sends one Runtime.evaluate of the capture script through exchange,
 * and read_capture_reply and format_console_errors turn the answer into text. The capture script
 * leaves its hooks and the window.__dorvanConsoleErrors array in the page, so later captures read
 * everything recorded since, and clear_console_errors empties that same array.
 */
#include "engine/browser_console/browser_console.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/json_parse.hpp"
#include "core/text_cut.hpp"
#include "core/url_origin.hpp"
#include "engine/browser_console/cdp_socket.hpp"
#include "engine/browser_console/module_log.hpp"
#include "net/http_client.hpp"
#include "net/service_url.hpp"

namespace engine::browser_console {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Time limit for the HTTP request to /json.
constexpr auto kDiscoveryLimit = 3s;
constexpr auto kReplyLimit = 3s;
// Byte limits of format_console_errors, per message and for the whole list.
constexpr std::size_t kMessageLimit = 500;
constexpr std::size_t kListLimit = 6'000;

// Installs the hooks only when the global is missing, so evaluating the script again just returns
// the recorded list as a JSON string. Only the console.error wrapper drops the oldest entry once
// there are more than 50. The error and unhandledrejection listeners append without trimming, and
// the wrapper still calls the original console.error.
constexpr std::string_view kCaptureScript = R"(
                (function() {
                    if (!window.__dorvanConsoleErrors) {
                        window.__dorvanConsoleErrors = [];
                        const orig = console.error;
                        console.error = function() {
                            const msg = Array.from(arguments).map(a => {
                                if (a instanceof Error) return a.stack || a.message;
                                try { return typeof a === 'object' ? JSON.stringify(a) : String(a); }
                                catch(e) { return String(a); }
                            }).join(' ');
                            window.__dorvanConsoleErrors.push(msg);
                            if (window.__dorvanConsoleErrors.length > 50) {
                                window.__dorvanConsoleErrors.shift();
                            }
                            orig.apply(console, arguments);
                        };

                        window.addEventListener('error', function(e) {
                            window.__dorvanConsoleErrors.push(
                                'Uncaught ' + (e.error ? (e.error.stack || e.error.message) : e.message)
                                + ' at ' + e.filename + ':' + e.lineno
                            );
                        });

                        window.addEventListener('unhandledrejection', function(e) {
                            const reason = e.reason;
                            window.__dorvanConsoleErrors.push(
                                'Unhandled Promise rejection: '
                                + (reason instanceof Error ? (reason.stack || reason.message) : String(reason))
                            );
                        });
                    }
                    return JSON.stringify(window.__dorvanConsoleErrors);
                })()
            )";

// returnByValue asks for the result itself, so the capture's JSON text arrives at
// /result/result/value. ordered_json keeps id, method and params in that order.
std::string evaluate_request(int id, std::string_view expression) {
    return nlohmann::ordered_json{{"id", id},
                                  {"method", "Runtime.evaluate"},
                                  {"params", {{"expression", expression}, {"returnByValue", true}}}}
        .dump();
}

// The endpoint when it is configured on this machine; a browser elsewhere is none of ours.
std::optional<std::string> devtools_base_url() {
    auto base = net::service_base_url("VESTREL_DEVTOOLS_URL", "http://127.0.0.1:9222");
    if (!base) return std::nullopt;
    const auto origin = core::url_origin::parse(*base);
    // Only plain http on a loopback host is accepted. A configured remote or https endpoint
    // therefore makes every capture and clear a no-op.
    if (!origin || origin->scheme != "http" || !core::url_origin::is_loopback(*origin)) return std::nullopt;
    return *base;
}

// Picks the response to request `id` among the protocol events on the same socket. Objects with
// another id or no id are skipped.
bool is_reply_to(std::string_view message, int id) {
    const json value = core::json_parse::parse_or_discarded(message);
    // A message that is not JSON is taken as the reply so that its parse error is reported.
    if (value.is_discarded()) return true;
    const auto found = value.is_object() ? value.find("id") : value.end();
    return value.is_object() && found != value.end() && *found == id;
}

}  // namespace

std::optional<std::string> discover_debug_ws_url() {
    const auto base = devtools_base_url();
    if (!base) return std::nullopt;
    auto response = net::http::send({.method = "GET", .url = *base + "/json", .headers = {}, .body = {}, .timeout = kDiscoveryLimit});
    if (!response) return std::nullopt;
    const json targets = core::json_parse::parse_or_discarded(response->body);
    if (!targets.is_array()) return std::nullopt;
    for (const auto& target : targets) {
        if (!target.is_object()) continue;
        const auto type = target.find("type");
        const auto url = target.find("webSocketDebuggerUrl");
        if (type == target.end() || *type != "page" || url == target.end() || !url->is_string()) continue;
        if (loopback_socket_address(url->get<std::string>())) return url->get<std::string>();
    }
    return std::nullopt;
}

core::Result<std::vector<std::string>> read_capture_reply(std::string_view reply) {
    auto parsed = core::json_parse::parse(reply);
    if (!parsed) return core::fail(fmt::format("JSON parse error: {}", parsed.error()));
    const json& message = *parsed;
    static const json::json_pointer kValue("/result/result/value");
    std::vector<std::string> messages;
    // A missing or non-string value yields no messages rather than a failure, as does text that is
    // not a JSON array.
    if (!message.contains(kValue) || !message.at(kValue).is_string()) return messages;
    const json list = core::json_parse::parse_or_discarded(message.at(kValue).get<std::string>());
    if (!list.is_array()) return messages;
    for (const auto& entry : list) {
        // A single non-string entry discards the whole list.
        if (!entry.is_string()) return std::vector<std::string>();
        messages.push_back(entry.get<std::string>());
    }
    return messages;
}

std::string format_console_errors(const std::vector<std::string>& messages) {
    if (messages.empty()) return {};
    std::string text = fmt::format("Browser console errors ({}):\n", messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
        text += fmt::format("{}. {}\n", i + 1, core::text_cut::head_bytes(messages[i], kMessageLimit));
    // The cut is made on bytes after formatting, so the appended suffix makes the result longer
    // than 6,000 bytes, and the last message can end partway.
    if (text.size() > kListLimit) text = core::text_cut::head_bytes(text, kListLimit) + "\n... (truncated)";
    return text;
}

core::Result<std::string> fetch_console_errors_via_cdp(const std::string& ws_url) {
    const auto address = loopback_socket_address(ws_url);
    if (!address) return core::fail("WebSocket connect failed: not a debugger address on this machine");
    // Request id 1 is the id that is_reply_to matches here.
    const auto reply = TRY(exchange({.address = *address,
                                     .message = evaluate_request(1, kCaptureScript),
                                     .is_reply = [](std::string_view message) { return is_reply_to(message, 1); },
                                     .limit = kReplyLimit}));
    const auto messages = TRY(read_capture_reply(reply));
    if (!messages.empty()) logger()->info("CDP: captured {} console errors", messages.size());
    return format_console_errors(messages);
}

std::optional<std::string> get_console_errors() {
    const auto ws_url = discover_debug_ws_url();
    if (!ws_url) return std::nullopt;
    auto errors = fetch_console_errors_via_cdp(*ws_url);
    if (!errors) {
        logger()->warn("CDP console fetch failed: {}", errors.error());
        return std::nullopt;
    }
    // An empty formatted list means no messages were recorded, and it is reported the same way as
    // an unreachable browser.
    if (errors->empty()) return std::nullopt;
    return std::move(*errors);
}

bool clear_console_errors() {
    const auto ws_url = discover_debug_ws_url();
    if (!ws_url) return false;
    const auto address = loopback_socket_address(*ws_url);
    // is_reply is null, so exchange returns once the request is written and the socket is closed.
    // True does not show that the page ran the assignment.
    return address && exchange({.address = *address,
                                .message = evaluate_request(2, "window.__dorvanConsoleErrors = []"),
                                .is_reply = nullptr,
                                .limit = kReplyLimit})
                          .has_value();
}

}  // namespace engine::browser_console
