/*
 * Wraps a Boost.Beast WebSocket, plain or TLS, behind a blocking interface. open() starts a
 * private io_context thread that resolves, connects and handshakes. It then reads frames until the
 * stream ends, pushing each text frame or the final end event into a mutex-guarded Inbox. The
 * caller waits on the Inbox's condition variable: in open() for the connect outcome, in next() for
 * events. send() posts a frame to the I/O thread, which writes queued frames one at a time, and
 * blocks until that write completes or the send limit passes. Destroying the socket stops the
 * io_context and joins the thread.
 */
#include <utility>  // before Boost's coroutine headers on g++ 12

#include "engine/discord_bot/gateway_socket.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace engine::discord_bot {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// What the I/O thread hands to the caller: the outcome of connecting, then the
// events read.
struct Inbox {
    std::mutex mutex;
    // condition_variable_any, so waits can also end on a std::stop_token.
    std::condition_variable_any changed;
    std::optional<std::string> connect_failure;
    bool connected = false;
    std::deque<SocketEvent> events;

    void push(SocketEvent event) {
        {
            std::lock_guard lock(mutex);
            events.push_back(std::move(event));
        }
        changed.notify_all();
    }
    void settle_connect(std::optional<std::string> failure) {
        {
            std::lock_guard lock(mutex);
            connected = !failure;
            connect_failure = std::move(failure);
        }
        changed.notify_all();
    }
};

// Maps how reading ended: a close frame keeps its code, EOF or a truncated TLS stream is a plain
// end, and any other error carries its message.
SocketEvent end_event(const error_code& error, std::uint16_t close_code) {
    if (error == websocket::error::closed) return {.kind = SocketEvent::Kind::Closed, .close_code = close_code};
    if (error == asio::error::eof || error == ssl::error::stream_truncated)
        return {.kind = SocketEvent::Kind::Ended};
    return {.kind = SocketEvent::Kind::Failed, .text = error.message()};
}

// One frame waiting to be written, with where its outcome goes.
struct Outgoing {
    std::string text;
    std::function<void(error_code)> done;
};

// Type-erased so Impl can hold either socket type behind one pointer.
class Channel {
public:
    virtual ~Channel() = default;
    virtual void connect(const GatewayAddress& address) = 0;
    virtual void send(Outgoing frame) = 0;
};

template <class Ws>
class Connection final : public Channel, public std::enable_shared_from_this<Connection<Ws>> {
public:
    template <class... Args>
    Connection(Inbox& inbox, std::size_t max_message, Args&&... args) : ws_(std::forward<Args>(args)...), inbox_(inbox) {
        // A frame larger than max_message fails the read, which ends the stream as a Failed event.
        ws_.read_message_max(max_message);
    }

    void connect(const GatewayAddress& address) override {
        // shared_from_this keeps the connection alive while the coroutine runs, so it must already
        // be owned by a shared_ptr when connect() is called.
        asio::co_spawn(ws_.get_executor(), handshake(this->shared_from_this(), address), asio::detached);
    }

    void send(Outgoing frame) override {
        // Queueing happens on the I/O thread, so outbox_ is only touched there.
        asio::post(ws_.get_executor(), [self = this->shared_from_this(), frame = std::move(frame)]() mutable {
            self->outbox_.push_back(std::move(frame));
            // Only the first queued frame starts a write; later ones wait for write_next's
            // completion, since Beast allows one async_write at a time.
            if (self->outbox_.size() == 1) self->write_next();
        });
    }

private:
    static asio::awaitable<void> handshake(std::shared_ptr<Connection> self, GatewayAddress address) {
        try {
            auto& ws = self->ws_;
            std::string host = address.host;
            // IPv6 brackets are stripped for resolving, SNI and verification but kept in the Host
            // header: "[::1]" is resolved as "::1".
            if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
            tcp::resolver resolver(ws.get_executor());
            const auto endpoints = co_await resolver.async_resolve(host, address.port, asio::use_awaitable);
            co_await beast::get_lowest_layer(ws).async_connect(endpoints, asio::use_awaitable);
            // Compiled only for the TLS stream type, whose next layer exposes an OpenSSL handle.
            if constexpr (requires { ws.next_layer().native_handle(); }) {
                auto& tls = ws.next_layer();
                // Sets SNI; a failure is thrown as a system_error so the catch below reports it as
                // a connect failure.
                if (!SSL_set_tlsext_host_name(tls.native_handle(), host.c_str()))
                    throw boost::system::system_error(
                        error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
                // Checks the certificate's host name in addition to the context's verify_peer
                // mode.
                tls.set_verify_callback(ssl::host_name_verification(host));
                co_await tls.async_handshake(ssl::stream_base::client, asio::use_awaitable);
            }
            ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            co_await ws.async_handshake(address.host + ":" + address.port, address.target, asio::use_awaitable);
        } catch (const boost::system::system_error& error) {
            self->inbox_.settle_connect(error.code().message());
            co_return;
        }
        // Success is reported before the first read is started.
        self->inbox_.settle_connect(std::nullopt);
        self->read();
    }

    void read() {
        ws_.async_read(buffer_, [self = this->shared_from_this()](error_code error, std::size_t) {
            // Any read error ends the read chain; the event carries the close code from the peer's
            // close frame.
            if (error) return self->inbox_.push(end_event(error, self->ws_.reason().code));
            // Binary frames are consumed and dropped.
            if (self->ws_.got_text())
                self->inbox_.push({.kind = SocketEvent::Kind::Text, .text = beast::buffers_to_string(self->buffer_.data())});
            self->buffer_.consume(self->buffer_.size());
            self->read();
        });
    }

    void write_next() {
        ws_.text(true);
        // The buffer points into outbox_.front(), which stays in place until this completion runs;
        // pushing onto a deque does not move existing elements.
        ws_.async_write(asio::buffer(outbox_.front().text), [self = this->shared_from_this()](error_code error, std::size_t) {
            // done is moved out and the next write started before done runs, so the waiting caller
            // is released after the queue has moved on.
            auto done = std::move(self->outbox_.front().done);
            self->outbox_.pop_front();
            if (!self->outbox_.empty()) self->write_next();
            done(error);
        });
    }

    Ws ws_;
    Inbox& inbox_;
    beast::flat_buffer buffer_;
    std::deque<Outgoing> outbox_;
};

using PlainSocket = websocket::stream<beast::tcp_stream>;
using SecureSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// TLS client context that verifies the peer against OpenSSL's default verify paths.
ssl::context verifying_context() {
    ssl::context context(ssl::context::tls_client);
    context.set_default_verify_paths();
    context.set_verify_mode(ssl::verify_peer);
    return context;
}

}  // namespace

struct GatewaySocket::Impl {
    ssl::context tls = verifying_context();
    asio::io_context io;
    // The work guard keeps io.run() from returning while no operation is pending.
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
    Inbox inbox;
    std::shared_ptr<Channel> channel;
    SocketLimits limits;
    std::thread thread;

    // Stops the I/O loop and joins its thread before any member is destroyed, so no handler runs
    // afterwards.
    ~Impl() {
        io.stop();
        if (thread.joinable()) thread.join();
    }
};

GatewaySocket::GatewaySocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GatewaySocket::~GatewaySocket() = default;

core::Result<std::unique_ptr<GatewaySocket>> GatewaySocket::open(const GatewayAddress& address,
                                                                 const SocketLimits& limits, std::stop_token stop) {
    auto impl = std::make_unique<Impl>();
    impl->limits = limits;
    if (address.secure)
        impl->channel = std::make_shared<Connection<SecureSocket>>(impl->inbox, limits.max_message_bytes, impl->io, impl->tls);
    else
        impl->channel = std::make_shared<Connection<PlainSocket>>(impl->inbox, limits.max_message_bytes, impl->io);
    // The handshake is queued before the thread starts, so run() has work from its first moment.
    impl->channel->connect(address);
    impl->thread = std::thread([io = &impl->io] { io->run(); });

    std::optional<std::string> failure;
    {
        std::unique_lock lock(impl->inbox.mutex);
        // Waits until the connect settles, the connect limit passes or a stop is requested.
        const bool settled = impl->inbox.changed.wait_for(lock, stop, limits.connect, [&] {
            return impl->inbox.connected || impl->inbox.connect_failure.has_value();
        });
        // On a timeout or stop the handshake may still be running; destroying impl on return stops
        // and joins the I/O thread.
        if (!settled) failure = stop.stop_requested() ? "stopped" : "timed out";
        else failure = impl->inbox.connect_failure;
    }
    // The lock is gone before `impl` (and its I/O thread) may be.
    if (failure) return core::fail(*failure);
    return std::unique_ptr<GatewaySocket>(new GatewaySocket(std::move(impl)));
}

SocketEvent GatewaySocket::next(std::chrono::milliseconds limit, std::stop_token stop) {
    auto& inbox = impl_->inbox;
    std::unique_lock lock(inbox.mutex);
    // Waits up to limit for an event; a stop request wins even over a queued event.
    inbox.changed.wait_for(lock, stop, limit, [&] { return !inbox.events.empty(); });
    if (stop.stop_requested()) return {.kind = SocketEvent::Kind::Stopped};
    if (inbox.events.empty()) return {.kind = SocketEvent::Kind::Silent};
    SocketEvent event = std::move(inbox.events.front());
    // The end stays in the inbox: every later read sees it too.
    if (event.kind == SocketEvent::Kind::Text) inbox.events.pop_front();
    return event;
}

core::Result<void> GatewaySocket::send(std::string text) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<error_code> error;
    };
    // Shared so the completion can still write to it after a timed-out wait has returned.
    auto outcome = std::make_shared<Outcome>();
    impl_->channel->send({.text = std::move(text), .done = [outcome](error_code error) {
                              {
                                  std::lock_guard lock(outcome->mutex);
                                  outcome->error = error;
                              }
                              outcome->changed.notify_all();
                          }});
    std::unique_lock lock(outcome->mutex);
    // A write still pending after the send limit is reported as timed out, though it may finish
    // later.
    if (!outcome->changed.wait_for(lock, impl_->limits.send, [&] { return outcome->error.has_value(); }))
        return core::fail("timed out");
    // A set error code fails with its message; a clear one means the frame was written.
    if (*outcome->error) return core::fail(outcome->error->message());
    return {};
}

}  // namespace engine::discord_bot
