/*
 * Runs one browser sign-in on a loopback listener. Three parties share State: the owning
 * PageSignIn, the listener's callback (which holds it only weakly) and a closing thread. The
 * callback accepts the first request whose state matches, sets done and wakes the closer, which
 * then stops the listener. The destructor sets done itself and joins the closer.
 */
#include "platform/shell/page_sign_in.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <openssl/crypto.h>

#include "core/log.hpp"
#include "core/url_encoding.hpp"
#include "platform/shell/oauth_listener.hpp"
#include "platform/shell/page_server.hpp"

namespace platform::shell {
namespace {

constexpr std::string_view kCallbackPath = "/auth/callback";

// Lengths are compared first; texts of equal length go to CRYPTO_memcmp, whose time does not
// depend on where they differ.
bool same_text(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// Shared with the listener's handler and the closing thread.
struct PageSignIn::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;  // a request was accepted, or the owner went away
    std::unique_ptr<OAuthListener> listener;
    std::jthread closer;
};

core::Result<std::unique_ptr<PageSignIn>> PageSignIn::start(core::Runtime& runtime, PageSignInSpec spec) {
    if (spec.state.empty()) return core::fail("A sign-in needs a state");
    auto state = std::make_shared<State>();
    // The callback is built before the listener exists, so the port reaches it through this shared
    // cell, filled in once the listener reports it.
    auto port = std::make_shared<std::uint16_t>(0);
    auto listener = TRY(OAuthListener::start(
        runtime, {.port = 0,
                  .path = std::string(kCallbackPath),
                  .page = spec.page,
                  .on_callback = [weak = std::weak_ptr<State>(state), port, expected = spec.state,
                                  on_redirect = spec.on_redirect](const std::string& target) {
                      const auto state = weak.lock();
                      if (!state) return false;
                      {
                          std::lock_guard lock(state->mutex);
                          if (state->done) return false;
                          // A missing state query becomes "", which never matches, because an
                          // empty expected state was refused at the start.
                          if (!same_text(core::url_encoding::query_value(target, "state").value_or(""), expected)) {
                              core::logger_for("Vestrel::platform::shell")
                                  ->warn("sign-in callback with another state refused");
                              return false;
                          }
                          state->done = true;
                      }
                      // The wake-up and on_redirect run outside the lock; the address is the
                      // loopback origin followed by the request target and its query.
                      state->changed.notify_all();
                      on_redirect("http://127.0.0.1:" + std::to_string(*port) + target);
                      return true;
                  }}));
    *port = listener->port();
    state->listener = std::move(listener);
    // Closes the port after the one request or at the limit; never on the
    // listener's own thread, which `stop` waits for.
    state->closer = std::jthread([state = state.get(), limit = spec.limit] {
        std::unique_lock lock(state->mutex);
        state->changed.wait_for(lock, limit, [&] { return state->done; });
        state->done = true;
        lock.unlock();
        // stop is called after unlocking, since it waits for the listener's thread and the
        // callback there takes this mutex.
        state->listener->stop();
    });
    return std::unique_ptr<PageSignIn>(new PageSignIn(std::move(state), *port));
}

PageSignIn::PageSignIn(std::shared_ptr<State> state, std::uint16_t port) : state_(std::move(state)), port_(port) {}

PageSignIn::~PageSignIn() {
    {
        std::lock_guard lock(state_->mutex);
        state_->done = true;
    }
    state_->changed.notify_all();
    if (state_->closer.joinable()) state_->closer.join();
}

std::uint16_t PageSignIn::port() const { return port_; }

}  // namespace platform::shell
