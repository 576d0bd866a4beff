#pragma once
// The loopback listener that receives the browser's redirect at the end of an
// OAuth sign-in. It binds 127.0.0.1 on the given port only and serves on the
// process runtime. Only a GET of the callback path is handed to the caller, who
// decides from the query whether it is the awaited callback: that one gets the
// page, anything else an error status, and the listener goes on listening.
//
//   auto listener = TRY(OAuthListener::start(core::runtime(), {.port = 1455, ...}));
//   ... wait for on_callback ...
//   listener->stop();  // the port is free again when it returns

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"

namespace core {
class Runtime;
}

namespace platform::shell {

struct OAuthListenerSpec {
    std::uint16_t port = 0;
    std::string path;  // the callback path, "/auth/callback"
    std::string page;  // HTML answered to an accepted callback
    // Receives the target (path and query) of each GET of `path`, on a runtime
    // thread; true accepts it. It must not block.
    std::function<bool(const std::string& target)> on_callback;
};

class OAuthListener {
public:
    // Fails with the system's text when the port cannot be bound.
    static core::Result<std::unique_ptr<OAuthListener>> start(core::Runtime& runtime, OAuthListenerSpec spec);
    // Stops.
    ~OAuthListener();
    OAuthListener(const OAuthListener&) = delete;
    OAuthListener& operator=(const OAuthListener&) = delete;

    std::uint16_t port() const;

    // Closes the port and every open connection, and returns when they are
    // closed. Later calls do nothing.
    void stop();

    struct Impl;

private:
    explicit OAuthListener(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::shell
