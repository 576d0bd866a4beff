#pragma once
// Starting Vestrel again while it runs reopens the running copy: the second
// start asks it to show its window, then ends as a refused start does. The
// request travels through a UNIX socket beside the single-instance lock file.
//
//   - Only the copy holding the lock listens (ReopenListener::open, called with
//     the lock held), so it may replace a socket a copy that died left behind.
//   - Only the same user may ask: the socket has mode 0600 and a peer running
//     as another user is dropped on its kernel-reported credentials.
//   - A request is the line "show" and nothing else; the listener answers "ok"
//     once it has handed the request on, before the window has moved.
//   - Both sides wait a bounded time: the asker gives up after its limit, the
//     listener drops a peer that does not send its line within a second.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/result.hpp"
#include "core/runtime.hpp"

namespace startup {

inline constexpr const char* kReopenSocketName = "vestrel-reopen.sock";

// How long a second start waits for the running copy's answer.
inline constexpr std::chrono::milliseconds kReopenAskLimit{2000};
// How long the listener waits for a peer's line before dropping it.
inline constexpr std::chrono::milliseconds kReopenPeerLimit{1000};

class ReopenListener {
public:
    // Listens on the socket in `folder`, replacing whatever lies at its path.
    static core::Result<std::unique_ptr<ReopenListener>> open(const std::filesystem::path& folder);
    // Stops and removes the socket.
    ~ReopenListener();
    ReopenListener(const ReopenListener&) = delete;
    ReopenListener& operator=(const ReopenListener&) = delete;

    // Accepts requests on `runtime` (they wait in the socket's queue until then)
    // and calls `on_request` on a runtime thread for each one. The listener's
    // strand and sockets belong to `runtime`: destroy it before `runtime` shuts down.
    void serve(core::Runtime& runtime, std::function<void()> on_request,
               std::chrono::milliseconds peer_limit = kReopenPeerLimit);

    // Stops accepting and removes the socket; `on_request` is not called once
    // this returns. Call it while the lock is still held, so the socket of a
    // copy started after this one is never removed.
    void stop();

    struct Impl;

private:
    explicit ReopenListener(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

// Asks the copy listening in `folder` to show its window; fails when nobody
// answers "ok" within `limit` (no socket, nobody listening, a stuck copy).
core::Result<void> ask_to_reopen(const std::filesystem::path& folder,
                                 std::chrono::milliseconds limit = kReopenAskLimit);

}  // namespace startup
