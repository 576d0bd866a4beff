/*
 * Runs a browser sign-in. It resolves the host, makes the PKCE values and state, starts a loopback
 * listener and sends the user to the authorization page. It then blocks until a callback with the
 * matching state arrives or the wait runs out. CallbackSlot is the only state shared with the
 * listener's thread: offer records the first matching request target and wakes wait. The listener
 * is stopped before the code is exchanged, and the status is read back only after the credentials
 * are stored.
 */
#include "auth/openai_codex_oauth/sign_in.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "auth/openai_codex_oauth/credentials.hpp"
#include "auth/openai_codex_oauth/module_log.hpp"
#include "auth/openai_codex_oauth/pkce.hpp"
#include "core/events.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/url_encoding.hpp"
#include "platform/shell/oauth_listener.hpp"

namespace auth::openai_codex_oauth {

const std::string_view kCallbackPage =
    "<!doctype html><html><head><title>Vestrel \u2192 "
    "ChatGPT</title><style>body{font-family:system-ui,-apple-"
    "system,sans-serif;background:#0b0d12;color:#e6e8ee;display:flex;align-items:center;justify-content:"
    "center;"
    "height:100vh;margin:0}main{text-align:center;max-width:480px;padding:32px}h1{font-size:22px;margin-"
    "bottom:"
    "12px}p{color:#9aa3b2;line-height:1.5}</style></head><body><main><h1>Signed in to ChatGPT</h1><p>You can "
    "close "
    "this window and return to Vestrel.</p></main></body></html>";

namespace {

// Hands the first accepted callback from the listener's thread to the waiting sign-in.
class CallbackSlot {
public:
    explicit CallbackSlot(std::string state) : state_(std::move(state)) {}

    // Accepts a callback carrying this sign-in's state; others are refused, the wait goes on.
    bool offer(const std::string& target) {
        // A callback with no state value, or with any other value, is refused by returning false,
        // and the slot keeps waiting.
        if (core::url_encoding::query_value(target, "state") != state_) {
            logger()->warn("OAuth state mismatch (possible CSRF; ignoring callback)");
            return false;
        }
        {
            std::lock_guard lock(mutex_);
            // Only the first accepted target is kept. A later valid callback does not overwrite it
            // but still returns true.
            if (!target_) target_ = target;
        }
        // Notified after the lock is released, so the woken waiter can take the mutex at once.
        arrived_.notify_all();
        return true;
    }

    std::optional<std::string> wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups and a callback that arrived before the wait began.
        // On timeout target_ stays empty.
        arrived_.wait_for(lock, limit, [&] { return target_.has_value(); });
        return target_;
    }

private:
    const std::string state_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::optional<std::string> target_;
};

void send_user_to(const std::string& url, const core::AppHandle& events, const SignInOptions& options) {
    events.emit("openai-codex-oauth://opening-browser", nlohmann::json(url));
    // The opening-browser event goes out before the attempt, so the front end has the address
    // either way. The manual-url event follows only when opening fails.
    if (auto opened = options.open_browser(url); !opened) {
        logger()->warn("Could not auto-open browser for OpenAI Codex OAuth ({}). Falling back to manual.",
                       opened.error());
        events.emit("openai-codex-oauth://manual-url", nlohmann::json(url));
    }
}

// The code of an accepted callback, or the error it reports.
core::Result<std::string> callback_code(std::string_view target) {
    // An error parameter wins even when a code is present as well.
    if (auto error = core::url_encoding::query_value(target, "error"))
        return core::fail(fmt::format("OpenAI returned an OAuth error: {}", *error));
    auto code = core::url_encoding::query_value(target, "code");
    if (!code) return core::fail("OAuth callback missing `code` query parameter");
    return std::move(*code);
}

}  // namespace

core::Result<CodexAuthStatus> openai_codex_login(const configuration::state::ServiceAccess& app,
                                                 const core::AppHandle& events,
                                                 const SignInOptions& options) {
    const auto auth_base = auth_base_url();
    // Fails before any random values or listener exist, so nothing needs undoing.
    if (!auth_base) return core::fail(fmt::format("Failed to build HTTP client: {}", auth_base.error()));
    const Pkce pkce = TRY(generate_pkce());
    const std::string state = TRY(random_state());
    const std::string url = build_authorize_url(*auth_base, pkce.challenge, state);

    // Shared with the listener, whose thread may still hold the handler after the wait.
    auto slot = std::make_shared<CallbackSlot>(state);
    // Uses the process runtime unless the options name another one.
    auto listener = platform::shell::OAuthListener::start(
        options.runtime != nullptr ? *options.runtime : core::runtime(),
        {.port = options.port,
         .path = std::string(kCallbackPath),
         .page = std::string(kCallbackPage),
         .on_callback = [slot](const std::string& target) { return slot->offer(target); }});
    if (!listener)
        return core::fail(
            fmt::format("Failed to start OAuth callback server on port {}: {}. Is another login already in "
                        "progress, or is port "
                        "{} in use?",
                        options.port, listener.error(), options.port));

    send_user_to(url, events, options);
    const auto target = slot->wait(options.wait);
    (*listener)->stop();  // the port is free again from here on
    // A timeout is reported only after the listener has been stopped.
    if (!target) return core::fail("Timed out waiting for ChatGPT sign-in (5 minutes)");

    const std::string code = TRY(callback_code(*target));
    const CodexCredentials credentials = TRY(exchange_code(code, pkce.verifier, options.token_endpoint));
    TRY_VOID(store(app, credentials));
    logger()->info("OpenAI Codex OAuth: signed in (account {}, expires in {} min)", credentials.account_id,
                   std::max<std::int64_t>(0, (credentials.expires_ms - now_ms()) / 60'000));
    return openai_codex_status(app);
}

}  // namespace auth::openai_codex_oauth
