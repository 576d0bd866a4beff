#pragma once
// A connection that is closed when its peer takes too long. The socket and its
// deadline are shared by the coroutine that serves the peer and by the
// deadline's handler: when the peer's data and the deadline come in the same
// turn, that handler is already queued (with success) and runs after the
// coroutine has ended, so it may refer to nothing the coroutine owns.
//
//   auto peer = std::make_shared<core::TimedConnection<tcp::socket>>(std::move(socket), strand);
//   peer->close_after(limit);
//   co_await async_read(peer->socket, ...);
//   peer->deadline.cancel();

#include <chrono>
#include <memory>
#include <utility>

#include <boost/asio/steady_timer.hpp>

namespace core {

template <class Socket>
class TimedConnection : public std::enable_shared_from_this<TimedConnection<Socket>> {
public:
    // The deadline's handler runs on `executor` (the strand the peer is served on).
    template <class Executor>
    TimedConnection(Socket connected, const Executor& executor)
        : socket(std::move(connected)), deadline(executor) {}

    // Closes the socket once `limit` has passed, unless the deadline is cancelled first.
    void close_after(std::chrono::steady_clock::duration limit) {
        deadline.expires_after(limit);
        deadline.async_wait([self = this->shared_from_this()](const boost::system::error_code& waited) {
            boost::system::error_code ignored;
            if (!waited) self->socket.close(ignored);
        });
    }

    Socket socket;
    boost::asio::steady_timer deadline;
};

}  // namespace core
