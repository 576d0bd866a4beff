#pragma once
// Runs script in the page of another process's web view through WebKit's own
// remote debugging server, which WebKitGTK serves when the process starts with
// WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:<port>. The window tests drive a page
// in their own process; this drives the built program's page from outside.
//
//   auto remote = TRY(RemotePage::connect(port, 30s));
//   auto title = remote->run("return document.title;");   // "Vestrel" as JSON

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "support/mock_websocket.hpp"

namespace test_support {

class RemotePage {
public:
    // Connects to the first web view of the process serving remote debugging on
    // `port`, retrying until `limit` passes (the process may still be starting).
    static core::Result<std::unique_ptr<RemotePage>> connect(std::uint16_t port,
                                                                std::chrono::milliseconds limit);

    // Runs `body` as an async function in the page; its value as JSON (null for
    // none). Fails with the thrown error's text, or when no answer came in `limit`.
    core::Result<nlohmann::json> run(const std::string& body,
                                     std::chrono::milliseconds limit = std::chrono::seconds(15));

private:
    RemotePage() = default;
    // Sends one debugging command to the page and waits for its reply.
    core::Result<nlohmann::json> call_page(const std::string& method, nlohmann::json params,
                                           std::chrono::steady_clock::time_point deadline);
    // Takes one message off the socket, following the page's target as it is
    // replaced (a reload may move the page to a new target).
    std::optional<nlohmann::json> next_message(std::chrono::steady_clock::time_point deadline);

    WebSocketTestClient socket_;
    std::string page_target_;
    int next_id_ = 1;
};

}  // namespace test_support
