/*
 * Serves scripted HTTP answers on loopback from one accept thread plus one thread per connection,
 * each reading requests with Beast, recording them, choosing the answer from the route table and
 * writing it with any delay, chunks or fault. All shared state sits in Impl under one mutex, and
 * the condition variable changed wakes waiters when a request is recorded, a held chunk is
 * released or the server stops. Teardown joins the accept thread before the connection threads, so
 * none is added while they are joined.
 */
#include "support/mock_http_server.hpp"
#include "support/mock_server_internals.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <strings.h>
#include <thread>

#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>

namespace test_support {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// A held chunk that nobody releases ends its connection after this long, so a
// broken test fails instead of hanging.
constexpr auto held_chunk_limit = 10s;
// A larger body makes the read fail, which ends the connection without an answer.
constexpr std::uint64_t request_body_limit = 64 * 1024 * 1024;

}  // namespace

// For "/v1/x?a=1" this gives "/v1/x"; with no '?', find returns npos and substr keeps the whole
// target.
std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

// Scans in arrival order, so a repeated header gives its first value.
std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (::strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return {};
}

bool RecordedRequest::has_header(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return ::strcasecmp(h.first.c_str(), name.c_str()) == 0; });
}

MockResponse MockResponse::text(int status, std::string body, std::string content_type) {
    MockResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::move(content_type));
    return r;
}

MockResponse MockResponse::json(int status, std::string body) {
    return text(status, std::move(body), "application/json");
}

// Each event becomes a chunk that is not held, all with the same pause; body stays empty, so
// respond sends it chunked.
MockResponse MockResponse::sse(const std::vector<std::string>& events, std::chrono::milliseconds pause) {
    MockResponse r;
    r.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
    for (const auto& e : events) r.chunks.push_back({e, pause, false});
    return r;
}

MockResponse MockResponse::with_fault(Fault fault) {
    MockResponse r;
    r.fault = fault;
    return r;
}

MockResponse& MockResponse::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// Data "a\nb" with event "x" gives "event: x\ndata: a\ndata: b\n\n"; empty data still yields one
// empty data line.
std::string sse_event(const std::string& data, const std::string& event) {
    std::string out;
    if (!event.empty()) out += "event: " + event + "\n";
    std::size_t start = 0;
    while (true) {
        auto end = data.find('\n', start);
        out += "data: " + data.substr(start, end - start) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out + "\n";
}

// Every field from mutex down is touched only under it, from the test thread, the accept thread
// and the connection threads.
struct MockHttpServer::Impl {
    struct Route {
        std::vector<MockResponse> queue;
        Handler handler;
    };

    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::uint16_t port = 0;
    std::thread accept_thread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    std::map<std::pair<std::string, std::string>, Route> routes;
    std::vector<RecordedRequest> requests;
    std::vector<SentChunk> sent;
    std::size_t releases = 0;
    std::set<int> answering;  // the sockets of requests being answered
    std::size_t most_answering = 0;
    std::vector<std::thread> connections;
    std::set<int> open_sockets;

    // The port is known before the accept thread starts, so port() is valid once the constructor
    // returns.
    Impl() {
        listen_on_loopback(acceptor);
        port = acceptor.local_endpoint().port();
        accept_thread = std::thread([this] { accept_loop(); });
    }

    // stopping is set first so the accept loop, woken by the shutdown below, returns instead of
    // accepting again; the accept thread, the only one appending to connections, is joined before
    // that vector is walked; shutting the open sockets then makes blocking reads return so every
    // serve loop ends.
    ~Impl() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        // Wakes the blocking accept and every blocking read or write.
        ::shutdown(acceptor.native_handle(), SHUT_RDWR);
        accept_thread.join();
        {
            std::lock_guard lock(mutex);
            for (int fd : open_sockets) ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : connections) t.join();
    }

    void accept_loop() {
        while (true) {
            tcp::socket socket(io);
            boost::system::error_code ec;
            acceptor.accept(socket, ec);
            // Holding the lock while checking stopping and adding the thread keeps the destructor
            // from missing a connection; a socket accepted after stopping closes as it leaves
            // scope.
            std::lock_guard lock(mutex);
            if (stopping) return;
            if (ec) continue;
            // Registered before its thread starts, so the destructor can shut it down even before
            // serve runs.
            open_sockets.insert(socket.native_handle());
            connections.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
        }
    }

    // Answers requests on one connection until a read fails or respond ends it; the buffer
    // outlives each parser because it may already hold the start of the next request.
    void serve(tcp::socket socket) {
        boost::beast::flat_buffer buffer;
        // Beast reads as much as the buffer has room for: without room a large
        // request body arrives 512 bytes a system call.
        buffer.reserve(64 * 1024);
        while (true) {
            http::request_parser<http::string_body> parser;
            parser.body_limit(request_body_limit);
            boost::system::error_code ec;
            http::read_header(socket, buffer, parser, ec);
            if (ec) break;
            // Clients hold back large bodies until told to go on (libcurl waits a
            // whole second otherwise).
            if (boost::beast::iequals(parser.get()[http::field::expect], "100-continue")) {
                http::response<http::empty_body> go_on{http::status::continue_, parser.get().version()};
                http::write(socket, go_on, ec);
            }
            if (!ec) http::read(socket, buffer, parser, ec);
            if (ec) break;
            const auto& req = parser.get();
            auto recorded = to_recorded(req);
            record(recorded);
            // The request counts as being answered through all of respond, delays and stalls
            // included.
            begin_answer(socket);
            const bool open = respond(socket, answer_for(recorded), req.keep_alive(), req.version());
            end_answer(socket);
            if (!open) break;
        }
        forget(socket);
    }

    // Sockets whose clients left are pruned here because a stalled thread only notices on its next
    // poll, so they do not inflate most_answering.
    void begin_answer(tcp::socket& socket) {
        std::lock_guard lock(mutex);
        // A request whose client has gone is over, though its thread may not have looked yet;
        // so is this one where its client gave up before a busy machine let it be read.
        std::erase_if(answering, [](int fd) { return client_gone(fd); });
        if (!client_gone(socket.native_handle())) answering.insert(socket.native_handle());
        most_answering = std::max(most_answering, answering.size());
    }
    // A socket reset while answering was already dropped with its descriptor.
    void end_answer(tcp::socket& socket) {
        std::lock_guard lock(mutex);
        if (socket.is_open()) answering.erase(socket.native_handle());
    }

    void record(const RecordedRequest& request) {
        {
            std::lock_guard lock(mutex);
            requests.push_back(request);
        }
        changed.notify_all();
    }

    // A queued route returns its front response and drops it only when another follows, so queue
    // [A, B] answers A, then B for every later request. A handler is copied out and called without
    // the lock, so it may take its own locks; an exception becomes a 500.
    MockResponse answer_for(const RecordedRequest& request) {
        Handler handler;
        {
            std::lock_guard lock(mutex);
            auto it = routes.find({request.method, request.path()});
            if (it == routes.end())
                return MockResponse::text(404, "no response scripted for " + request.method + " " + request.path());
            auto& route = it->second;
            if (!route.handler) {
                MockResponse next = route.queue.front();
                if (route.queue.size() > 1) route.queue.erase(route.queue.begin());
                return next;
            }
            handler = route.handler;
        }
        try {
            return handler(request);
        } catch (const std::exception& e) {
            return MockResponse::text(500, std::string("mock handler failed: ") + e.what());
        }
    }

    // Waits `d` unless the server stops first; false when it stopped.
    bool pause(std::chrono::milliseconds d) {
        std::unique_lock lock(mutex);
        // wait_for with a predicate returns that predicate, true once stopping, so the negation is
        // true when the whole time passed.
        return !changed.wait_for(lock, d, [this] { return stopping; });
    }

    // Whether the client has closed its side or reset the connection.
    static bool client_gone(int fd) {
        pollfd watch{.fd = fd, .events = POLLIN | POLLRDHUP, .revents = 0};
        if (::poll(&watch, 1, 0) <= 0) return false;
        if (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) return true;
        char byte = 0;
        return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }

    // Waits `d` (forever when none) while the client stays and the server runs;
    // false when either went away.
    bool hold(tcp::socket& socket, std::optional<std::chrono::milliseconds> d) {
        const auto until = d ? std::chrono::steady_clock::now() + *d : std::chrono::steady_clock::time_point::max();
        std::unique_lock lock(mutex);
        while (true) {
            if (stopping) return false;
            if (std::chrono::steady_clock::now() >= until) return true;
            if (client_gone(socket.native_handle())) return false;
            changed.wait_for(lock, std::chrono::milliseconds(10));
        }
    }

    void stall(tcp::socket& socket) { (void)hold(socket, std::nullopt); }

    // Each release is consumed by exactly one held chunk; with none within held_chunk_limit, or on
    // stopping, it returns false.
    bool await_release() {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, held_chunk_limit, [this] { return stopping || releases > 0; }) || stopping)
            return false;
        --releases;
        return true;
    }

    // Closes with a zero linger time, which makes the kernel send a reset.
    void reset(tcp::socket& socket) {
        forget(socket);
        boost::system::error_code ec;
        socket.set_option(tcp::socket::linger(true, 0), ec);
        socket.close(ec);
    }

    // Drops the socket from the ones the destructor wakes up and the ones being
    // answered; must happen before it closes, as the descriptor number can be
    // reused at once.
    void forget(tcp::socket& socket) {
        std::lock_guard lock(mutex);
        if (!socket.is_open()) return;
        open_sockets.erase(socket.native_handle());
        answering.erase(socket.native_handle());
    }

    // Returns whether the connection stays open for another request.
    bool respond(tcp::socket& socket, const MockResponse& response, bool keep_alive, unsigned version) {
        // The delay runs first, so a client that gives up during it ends the connection before
        // anything is written.
        if (!hold(socket, response.delay)) return false;
        switch (response.fault) {
            case Fault::stall_before_headers: stall(socket); return false;
            case Fault::reset_before_headers: reset(socket); return false;
            default: break;
        }
        http::response<http::string_body> res{static_cast<http::status>(response.status), version};
        for (const auto& [name, value] : response.headers) res.insert(name, value);
        res.keep_alive(keep_alive);
        boost::system::error_code ec;
        // A faulted whole response writes only its headers, Content-Length included, so the client
        // waits for a body that never comes.
        if (response.chunks.empty()) {
            res.body() = response.body;
            res.prepare_payload();
            http::response_serializer<http::string_body> serializer{res};
            if (response.fault == Fault::none) {
                http::write(socket, serializer, ec);
            } else {
                http::write_header(socket, serializer, ec);
            }
        } else {
            // Each chunk waits its pause, then its release if held, and enters sent only after it
            // was written.
            res.chunked(true);
            http::response_serializer<http::string_body> serializer{res};
            http::write_header(socket, serializer, ec);
            for (const auto& chunk : response.chunks) {
                if (ec || !pause(chunk.pause_before) || (chunk.held && !await_release())) return false;
                asio::write(socket, http::make_chunk(asio::buffer(chunk.data)), ec);
                if (ec) return false;
                std::lock_guard lock(mutex);
                sent.push_back({chunk.data, std::chrono::steady_clock::now()});
            }
            // With a fault the terminating chunk is left out, so the stream never completes.
            if (!ec && response.fault == Fault::none) asio::write(socket, http::make_chunk_last(), ec);
        }
        if (ec) return false;
        switch (response.fault) {
            case Fault::stall_after_headers: stall(socket); return false;
            case Fault::reset_after_headers: reset(socket); return false;
            // Keep-alive from the request decides whether serve reads another request.
            default: return res.keep_alive();
        }
    }
};

MockHttpServer::MockHttpServer() : impl_(std::make_unique<Impl>()) {}
MockHttpServer::~MockHttpServer() = default;

std::uint16_t MockHttpServer::port() const { return impl_->port; }

std::string MockHttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

// A route that held a handler is reset to an empty queue first; otherwise the response goes behind
// those already scripted.
void MockHttpServer::on(const std::string& method, const std::string& path, MockResponse response) {
    std::lock_guard lock(impl_->mutex);
    auto& route = impl_->routes[{method, path}];
    if (route.handler) route = {};
    route.queue.push_back(std::move(response));
}

void MockHttpServer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{method, path}] = {{}, std::move(handler)};
}

void MockHttpServer::release() {
    {
        std::lock_guard lock(impl_->mutex);
        ++impl_->releases;
    }
    impl_->changed.notify_all();
}

std::vector<RecordedRequest> MockHttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::size_t MockHttpServer::request_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests.size();
}

void MockHttpServer::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

// record notifies changed for each request; requests dropped by clear_requests no longer count.
bool MockHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, limit, [&] { return impl_->requests.size() >= count; });
}

std::size_t MockHttpServer::most_concurrent_requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->most_answering;
}

// connections only grows, so closed connections count too.
std::size_t MockHttpServer::connection_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections.size();
}

std::vector<SentChunk> MockHttpServer::sent_chunks() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->sent;
}

}  // namespace test_support
