#pragma once
// What happens to a message the page posts to the native side. The page sends
// {"cmd": name, "args": {...}, "key": k} and gets back one JSON text,
// {"ok":true,"value":v} or {"ok":false,"error":"text"}. Only the application's
// own page may call anything, and where the window handed its page a key (frames
// of other origins inside the page reach the same message handler, but not the
// key) only a message carrying that key; the shell's own commands ("plugin:...") must also pass the window's
// capability list; every other name goes to the program's command handler, with
// the keys the message's text repeated inside its arguments, so the handler
// judges them as it judges any other caller's text.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/events.hpp"
#include "platform/shell/app_description.hpp"
#include "platform/shell/page_sign_in.hpp"
#include "platform/shell/shell.hpp"

namespace platform::shell {

struct PageCaller {
    std::string window_label;
    bool own_page = false;  // the page was served from the embedded front end
    std::string page_key;   // what a message must carry as "key"; empty: nothing
};

std::string reply_envelope(const core::Result<nlohmann::ordered_json>& answer);

class PageBridge {
public:
    using Deliver = CommandHandler;
    // Hands a link to the desktop (default: open_with_default_handler).
    using Opener = std::function<core::Result<void>(const std::string& uri)>;

    PageBridge(const AppDescription& app, std::shared_ptr<core::AppHandle> handle, Deliver deliver,
               Opener opener = {});

    // `reply` is called exactly once, possibly later and from another thread.
    void handle(std::string_view message, const PageCaller& caller, CommandReply reply) const;

    // Ends a sign-in still waiting for its redirect. Its listener lives on the
    // runtime, so the loop's end calls it before the runtime shuts down.
    void end_sign_in() const;

private:
    void run_shell_command(const std::string& id, const nlohmann::json& args, CommandReply reply) const;
    // "plugin:autostart|is_enabled|enable|disable": the desktop session's autostart entry.
    core::Result<nlohmann::ordered_json> run_autostart(const std::string& id) const;
    // "plugin:oauth|start" {config: {response, state}}: the port of a new browser
    // sign-in, whose redirect arrives as the event "oauth://url". A new one ends the last.
    core::Result<nlohmann::ordered_json> start_sign_in(const nlohmann::json& args) const;

    const AppDescription& app_;
    std::shared_ptr<core::AppHandle> handle_;
    Deliver deliver_;
    Opener opener_;
    mutable std::mutex sign_in_mutex_;
    mutable std::unique_ptr<PageSignIn> sign_in_;
};

}  // namespace platform::shell
