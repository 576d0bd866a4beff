#pragma once
// The page's browser sign-in: a loopback listener on a free port of 127.0.0.1
// that takes exactly one request, `GET /auth/callback` carrying the state the
// page chose, hands its address to `on_redirect` and then refuses everything.
// It closes after that request or at its time limit, whichever comes first.
//
//   auto sign_in = TRY(PageSignIn::start(core::runtime(), {.state = s, .page = html, ...}));
//   ... sign_in->port() goes into the redirect address ...

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace core {
class Runtime;
}

namespace platform::shell {

struct PageSignInSpec {
    std::string state;  // the page's random state; empty is refused
    std::string page;   // HTML answered to the accepted request
    std::chrono::milliseconds limit = std::chrono::minutes(5);
    // Receives "http://127.0.0.1:PORT/auth/callback?..." on a runtime thread.
    std::function<void(const std::string& address)> on_redirect;
};

class PageSignIn {
public:
    static core::Result<std::unique_ptr<PageSignIn>> start(core::Runtime& runtime, PageSignInSpec spec);
    // Closes the port if it is still open.
    ~PageSignIn();
    PageSignIn(const PageSignIn&) = delete;
    PageSignIn& operator=(const PageSignIn&) = delete;

    std::uint16_t port() const;

    struct State;

private:
    PageSignIn(std::shared_ptr<State> state, std::uint16_t port);
    std::shared_ptr<State> state_;
    std::uint16_t port_;
};

}  // namespace platform::shell
