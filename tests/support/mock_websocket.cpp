/*
 * Runs a loopback WebSocket server, plain or TLS with the loopback certificate, and a plain test
 * client, both built on Session, which does all its reading and writing on its owner's IoThread. A
 * server connection goes through accept, the optional TLS handshake, the HTTP upgrade and the
 * WebSocket accept; then its handshake is recorded, the session kept, the greeting sent, and each
 * message read is recorded and passed to the reply function. The client connects while the caller
 * waits on a promise, then collects messages in an inbox. Each Impl keeps test-visible state under
 * its mutex, with changed waking the waits, and stops its io thread before its members go.
 */
#include "support/mock_websocket.hpp"
#include "support/mock_server_internals.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "support/self_signed_certificate.hpp"

namespace test_support {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// An io_context with one thread of its own; everything a connection does runs there.
class IoThread {
public:
    // The work guard keeps run() from returning while nothing is queued; members start in
    // declaration order, so io_ and guard_ exist before the thread runs.
    IoThread() : guard_(io_.get_executor()), thread_([this] { io_.run(); }) {}
    ~IoThread() { stop(); }
    // Owners call this first in their destructors: handlers on the thread refer
    // to the owner's members.
    void stop() {
        // After stop, run returns and queued handlers never run, so nothing touches the owner once
        // the join returns.
        io_.stop();
        if (thread_.joinable()) thread_.join();
    }
    asio::io_context& io() { return io_; }

private:
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::thread thread_;
};

// One open WebSocket connection as its users see it.
class SessionBase {
public:
    // Receives the peer's close code, 0 when the connection ended without one.
    using OnMessage = std::function<void(SessionBase&, std::string)>;
    using OnEnd = std::function<void(std::uint16_t close_code)>;

    virtual ~SessionBase() = default;
    virtual void start(OnMessage on_message, OnEnd on_end) = 0;
    virtual void send(std::string message) = 0;
    virtual void close(std::uint16_t code = websocket::close_code::normal) = 0;
    // Ends the TCP stream without a close frame.
    virtual void drop() = 0;
    // Atomic because test threads read it while end sets it on the io thread.
    bool ended() const { return ended_flag_.load(); }

protected:
    std::atomic<bool> ended_flag_{false};
};

// Reads until the connection ends, writes queued messages one at a time, and
// closes after what was queued before the close went out. Only touched on its
// io thread; the public calls post there.
template <class Ws>
class Session final : public SessionBase, public std::enable_shared_from_this<Session<Ws>> {
public:
    template <class... Args>
    explicit Session(Args&&... args) : ws_(std::forward<Args>(args)...) {
        ws_.text(true);
    }

    Ws& ws() { return ws_; }

    void start(OnMessage on_message, OnEnd on_end) override {
        on_message_ = std::move(on_message);
        on_end_ = std::move(on_end);
        read();
    }

    // Only the call that makes the outbox hold one message starts writing; otherwise a write is in
    // flight and its completion moves on, keeping one async_write at a time.
    void send(std::string message) override {
        asio::post(ws_.get_executor(), [self = this->shared_from_this(), m = std::move(message)]() mutable {
            self->outbox_.push_back(std::move(m));
            if (self->outbox_.size() == 1) self->write_next();
        });
    }

    // With messages still queued the write chain sends the close after them; with none it goes out
    // now.
    void close(std::uint16_t code = websocket::close_code::normal) override {
        asio::post(ws_.get_executor(), [self = this->shared_from_this(), code] {
            self->close_wanted_ = true;
            self->close_code_ = code;
            if (self->outbox_.empty()) self->write_next();
        });
    }

    // end() runs right here rather than waiting for the pending read to fail.
    void drop() override {
        asio::post(ws_.get_executor(), [self = this->shared_from_this()] {
            beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both);
            beast::get_lowest_layer(self->ws_).close();
            self->end();
        });
    }

private:
    // Each completion delivers one whole message and rearms the read; the captured pointer keeps
    // the session alive meanwhile, and any error, a close included, ends it.
    void read() {
        ws_.async_read(buffer_, [self = this->shared_from_this()](error_code ec, std::size_t) {
            if (ec) return self->end();
            std::string message = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            if (self->on_message_) self->on_message_(*self, std::move(message));
            self->read();
        });
    }

    // close_sent_ makes the close frame go out once however often this runs; a failed write ends
    // the session and leaves the rest of the outbox unsent.
    void write_next() {
        if (ended()) return;
        if (outbox_.empty()) {
            if (close_wanted_ && !close_sent_) {
                close_sent_ = true;
                ws_.async_close(websocket::close_reason(close_code_), [self = this->shared_from_this()](error_code) {});
            }
            return;
        }
        ws_.async_write(asio::buffer(outbox_.front()), [self = this->shared_from_this()](error_code ec, std::size_t) {
            if (ec) return self->end();
            self->outbox_.pop_front();
            self->write_next();
        });
    }

    // exchange lets only the first of a read error, a write error or drop report the end.
    void end() {
        if (ended_flag_.exchange(true)) return;
        if (on_end_) on_end_(ws_.reason().code);
    }

    Ws ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;
    OnMessage on_message_;
    OnEnd on_end_;
    bool close_wanted_ = false;
    std::uint16_t close_code_ = websocket::close_code::normal;
    bool close_sent_ = false;
};

using PlainSession = Session<websocket::stream<beast::tcp_stream>>;
using TlsSession = Session<websocket::stream<beast::ssl_stream<beast::tcp_stream>>>;

ssl::context server_tls_context() {
    ssl::context context(ssl::context::tls_server);
    const auto& pem = loopback_certificate();
    context.use_certificate_chain(asio::buffer(pem.certificate));
    context.use_private_key(asio::buffer(pem.private_key), ssl::context::pem);
    return context;
}

}  // namespace

// tls_context is declared before io_thread and acceptor after it, so the context outlives the
// thread and the acceptor runs on its io_context.
struct MockWebSocketServer::Impl {
    bool tls = false;
    ssl::context tls_context{ssl::context::tls_server};
    IoThread io_thread;
    tcp::acceptor acceptor{io_thread.io()};
    std::uint16_t port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    Reply reply;
    std::string greeting;
    std::vector<RecordedRequest> handshakes;
    std::vector<std::string> received;
    std::vector<std::shared_ptr<SessionBase>> sessions;

    explicit Impl(SocketSecurity security) : tls(security == SocketSecurity::tls) {
        if (tls) tls_context = server_tls_context();
        listen_on_loopback(acceptor);
        port = acceptor.local_endpoint().port();
        // Posted so every acceptor operation runs on the io thread.
        asio::post(io_thread.io(), [this] { accept(); });
    }

    ~Impl() { io_thread.stop(); }

    void accept() {
        // Each accepted socket is handed on and another accept started at once, so handshakes
        // overlap; an accept error, as when the io thread stops, ends accepting.
        acceptor.async_accept([this](error_code ec, tcp::socket socket) {
            if (ec) return;
            if (!tls) {
                upgrade(std::make_shared<PlainSession>(std::move(socket)));
            } else {
                auto session = std::make_shared<TlsSession>(std::move(socket), tls_context);
                // A failed TLS handshake just lets the session go with its last reference.
                session->ws().next_layer().async_handshake(ssl::stream_base::server, [this, session](error_code ec) {
                    if (!ec) upgrade(session);
                });
            }
            accept();
        });
    }

    template <class S>
    void upgrade(std::shared_ptr<S> session) {
        // The buffer and request live in shared pointers the handlers capture, as they must
        // outlive the asynchronous read and accept.
        auto buffer = std::make_shared<beast::flat_buffer>();
        auto req = std::make_shared<http::request<http::string_body>>();
        http::async_read(session->ws().next_layer(), *buffer, *req, [this, session, buffer, req](error_code ec, std::size_t) {
            // A request that is not a WebSocket upgrade is dropped without an answer.
            if (ec || !websocket::is_upgrade(*req)) return;
            session->ws().async_accept(*req, [this, session, req](error_code ec) {
                if (ec) return;
                std::string first;
                {
                    std::lock_guard lock(mutex);
                    handshakes.push_back(to_recorded(*req));
                    // Kept so the session stays alive and send_all, close_all and drop_all reach
                    // it; sessions are never removed.
                    sessions.push_back(session);
                    first = greeting;
                }
                changed.notify_all();
                // The greeting is queued before reading starts.
                if (!first.empty()) session->send(std::move(first));
                session->start([this](SessionBase& s, std::string m) { on_received(s, std::move(m)); }, {});
            });
        });
    }

    // The reply function is copied under the lock and called outside it; a returned value goes
    // back on the same session, otherwise the message is only recorded.
    void on_received(SessionBase& session, std::string message) {
        Reply current;
        {
            std::lock_guard lock(mutex);
            received.push_back(message);
            current = reply;
        }
        changed.notify_all();
        if (!current) return;
        if (auto answer = current(message)) session.send(std::move(*answer));
    }

    // A copy, so callers send or close without holding mutex.
    std::vector<std::shared_ptr<SessionBase>> open_sessions() {
        std::lock_guard lock(mutex);
        return sessions;
    }
};

MockWebSocketServer::MockWebSocketServer(SocketSecurity security) : impl_(std::make_unique<Impl>(security)) {}
MockWebSocketServer::~MockWebSocketServer() = default;

std::uint16_t MockWebSocketServer::port() const { return impl_->port; }

std::string MockWebSocketServer::url(const std::string& target) const {
    return (impl_->tls ? "wss://127.0.0.1:" : "ws://127.0.0.1:") + std::to_string(port()) + target;
}

void MockWebSocketServer::drop_all() {
    for (auto& s : impl_->open_sessions()) s->drop();
}

std::size_t MockWebSocketServer::open_connections() const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<std::size_t>(
        std::ranges::count_if(impl_->sessions, [](const auto& s) { return !s->ended(); }));
}

void MockWebSocketServer::on_message(Reply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->reply = std::move(reply);
}

void MockWebSocketServer::greet_with(std::string message) {
    std::lock_guard lock(impl_->mutex);
    impl_->greeting = std::move(message);
}

void MockWebSocketServer::send_all(const std::string& message) {
    for (auto& s : impl_->open_sessions()) s->send(message);
}

void MockWebSocketServer::close_all(std::uint16_t code) {
    for (auto& s : impl_->open_sessions()) s->close(code);
}

std::vector<RecordedRequest> MockWebSocketServer::handshakes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->handshakes;
}

std::vector<std::string> MockWebSocketServer::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

// Counts every completed handshake, so connections that already ended still count.
bool MockWebSocketServer::wait_for_connections(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, limit, [&] { return impl_->handshakes.size() >= count; });
}

bool MockWebSocketServer::wait_for_messages(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, limit, [&] { return impl_->received.size() >= count; });
}

struct WebSocketTestClient::Impl {
    IoThread io_thread;
    std::shared_ptr<PlainSession> session;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> inbox;
    bool ended = false;
    // Set only when the session ended with a nonzero close code.
    std::optional<std::uint16_t> close_code;

    ~Impl() { io_thread.stop(); }
};

WebSocketTestClient::WebSocketTestClient() : impl_(std::make_unique<Impl>()) {}
WebSocketTestClient::~WebSocketTestClient() = default;

core::Result<void> WebSocketTestClient::connect(const std::string& url, std::chrono::milliseconds limit,
                                                const std::string& source_address) {
    const std::string prefix = "ws://127.0.0.1:";
    if (url.rfind(prefix, 0) != 0) return core::fail("not a loopback WebSocket address: " + url);
    auto slash = url.find('/', prefix.size());
    std::string target = slash == std::string::npos ? "/" : url.substr(slash);
    unsigned long port = 0;
    try {
        port = std::stoul(url.substr(prefix.size(), slash - prefix.size()));
    } catch (const std::exception&) {
        return core::fail("bad port in " + url);
    }

    tcp::socket socket(impl_->io_thread.io());
    // The socket is opened and bound to the source address with port 0, so the system picks the
    // port, before connecting, so the connection leaves from that address.
    if (!source_address.empty()) {
        error_code ec;
        socket.open(tcp::v4(), ec);
        if (!ec) socket.bind(tcp::endpoint(asio::ip::make_address(source_address, ec), 0), ec);
        if (ec) return core::fail("cannot bind to " + source_address + ": " + ec.message());
    }
    auto session = std::make_shared<PlainSession>(std::move(socket));
    // The promise is set once: by a failed connect or by the handshake's result.
    auto done = std::make_shared<std::promise<error_code>>();
    auto result = done->get_future();
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(port));
    asio::post(impl_->io_thread.io(), [session, done, endpoint, target, port] {
        beast::get_lowest_layer(session->ws()).async_connect(endpoint, [session, done, target, port](error_code ec) {
            if (ec) return done->set_value(ec);
            session->ws().async_handshake("127.0.0.1:" + std::to_string(port), target,
                                          [done](error_code ec) { done->set_value(ec); });
        });
    });
    // On timeout the socket is closed on the io thread, so the pending connect or handshake
    // finishes with an error; the session lives on through its captures.
    if (result.wait_for(limit) != std::future_status::ready) {
        asio::post(impl_->io_thread.io(), [session] { beast::get_lowest_layer(session->ws()).close(); });
        return core::fail("WebSocket connection timed out: " + url);
    }
    if (auto ec = result.get()) return core::fail("WebSocket connection failed: " + ec.message());

    impl_->session = session;
    // Reading starts on the io thread, where the session lives; the callbacks hold a raw Impl
    // pointer, valid because ~Impl stops the io thread before its members are destroyed.
    asio::post(impl_->io_thread.io(), [impl = impl_.get(), session] {
        session->start(
            [impl](SessionBase&, std::string m) {
                {
                    std::lock_guard lock(impl->mutex);
                    impl->inbox.push_back(std::move(m));
                }
                impl->changed.notify_all();
            },
            [impl](std::uint16_t code) {
                {
                    std::lock_guard lock(impl->mutex);
                    impl->ended = true;
                    if (code != 0) impl->close_code = code;
                }
                impl->changed.notify_all();
            });
    });
    return {};
}

void WebSocketTestClient::send(const std::string& message) {
    if (impl_->session) impl_->session->send(message);
}

// Messages already queued are returned even after the end; nullopt only when the inbox is empty at
// the time limit or at the end.
std::optional<std::string> WebSocketTestClient::receive(std::chrono::milliseconds limit) {
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait_for(lock, limit, [&] { return !impl_->inbox.empty() || impl_->ended; });
    if (impl_->inbox.empty()) return std::nullopt;
    std::string message = std::move(impl_->inbox.front());
    impl_->inbox.pop_front();
    return message;
}

void WebSocketTestClient::close() {
    if (impl_->session) impl_->session->close();
}

bool WebSocketTestClient::closed() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->ended;
}

std::optional<std::uint16_t> WebSocketTestClient::close_code() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->close_code;
}

}  // namespace test_support
