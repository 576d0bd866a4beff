#pragma once
// The script errors of the page open in the user's browser, read through the
// browser's debugging endpoint on this machine (VESTREL_DEVTOOLS_URL, by default
// http://127.0.0.1:9222; loopback only). The first capture in a page installs
// hooks that record console errors, uncaught errors and unhandled rejections in
// a page global; later captures return what was recorded, and a clear empties it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace engine::browser_console {

// The debugger address of the first page target on this machine; none when no
// browser answers or it lists none.
std::optional<std::string> discover_debug_ws_url();

// The recorded messages of a capture reply (the CDP message with id 1). A reply
// that is not JSON fails with "JSON parse error: ..."; one without a list of
// texts at /result/result/value holds no messages.
core::Result<std::vector<std::string>> read_capture_reply(std::string_view reply);

// "Browser console errors ({n}):\n1. ...\n", each message at most 500 bytes and
// the whole at most 6,000 bytes, then "\n... (truncated)"; empty for no messages.
std::string format_console_errors(const std::vector<std::string>& messages);

// The formatted list of the page behind `ws_url` (empty when nothing was
// recorded), or why the capture failed.
core::Result<std::string> fetch_console_errors_via_cdp(const std::string& ws_url);

// The formatted list; none when no browser can be reached, the capture fails
// (logged as a warning) or nothing was recorded.
std::optional<std::string> get_console_errors();

// Empties the page's record; true when the request was sent.
bool clear_console_errors();

}  // namespace engine::browser_console
