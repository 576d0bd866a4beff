/*
 * Implements the OAuth loopback listener on Boost.Asio and Beast. start binds the acceptor and
 * spawns an accept coroutine on a strand. Each accepted socket gets its own serve coroutine, which
 * reads one request header, answers it and closes the socket. All mutable state lives in a shared
 * Impl used on that strand, so the coroutines keep it alive past the listener object. stop
 * dispatches the closing onto the strand and waits, up to a limit, for it to finish.
 */
#include "platform/shell/oauth_listener.hpp"

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <future>
#include <set>
#include <utility>  // before the coroutine headers of Boost 1.74

#include "core/runtime.hpp"
#include "core/timed_connection.hpp"

namespace platform::shell {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Strand = asio::strand<asio::io_context::executor_type>;
using Peer = core::TimedConnection<tcp::socket>;

// A browser sends its request at once; a connection that does not is dropped.
constexpr auto kRequestLimit = std::chrono::seconds(10);
// Callback requests are read as a header only, so this caps what a peer can send at 16384 bytes.
constexpr std::uint32_t kCallbackHeaderLimit = 16 * 1024;
// How long `stop` waits for the runtime to close the port.
constexpr auto kStopLimit = std::chrono::seconds(5);

}  // namespace

// Everything but the constant spec is touched on the strand only.
struct OAuthListener::Impl {
    Impl(asio::io_context& io, OAuthListenerSpec s)
        : strand(asio::make_strand(io)), acceptor(strand), spec(std::move(s)) {}

    Strand strand;
    tcp::acceptor acceptor;
    const OAuthListenerSpec spec;
    std::uint16_t bound_port = 0;
    // Open connections are kept here so stop can close their sockets.
    std::set<std::shared_ptr<Peer>> connections;
    // Set once by stop. serve checks it before registering a peer and again after the read.
    bool stopped = false;
};

namespace {

using Impl = OAuthListener::Impl;

// Chooses the status in this order: a path other than the callback path gives 404, another method
// gives 405 with Allow: GET, a target refused by on_callback gives 400, and only an accepted one
// gives 200 with the page. Every answer is uncached and closes the connection.
http::response<http::string_body> answer(const Impl& impl, const http::request<http::empty_body>& request) {
    http::response<http::string_body> response;
    response.version(request.version());
    response.keep_alive(false);
    response.set(http::field::server, "Vestrel");
    response.set(http::field::cache_control, "no-store");

    std::string target(request.target());
    // The path is the target before the first '?', so "/auth/callback?code=x" gives
    // "/auth/callback". A target without '?' is kept whole, and on_callback still receives the
    // full target.
    const std::string path = target.substr(0, target.find('?'));
    if (path != impl.spec.path) {
        response.result(http::status::not_found);
    } else if (request.method() != http::verb::get) {
        response.result(http::status::method_not_allowed);
        response.set(http::field::allow, "GET");
    } else if (!impl.spec.on_callback(target)) {
        response.result(http::status::bad_request);
    } else {
        response.result(http::status::ok);
        response.set(http::field::content_type, "text/html; charset=utf-8");
        response.body() = impl.spec.page;
        response.prepare_payload();
        return response;
    }
    response.set(http::field::content_type, "text/plain");
    // An error answer carries its status's reason phrase as plain text, for example "Not Found".
    response.body() = std::string(response.reason());
    response.prepare_payload();
    return response;
}

asio::awaitable<void> serve(std::shared_ptr<Impl> impl, std::shared_ptr<Peer> peer) {
    beast::error_code error;
    // A connection accepted just before the stop starts after it: it is closed here.
    if (impl->stopped) {
        peer->socket.close(error);
        co_return;
    }
    impl->connections.insert(peer);
    beast::flat_buffer buffer;
    http::request_parser<http::empty_body> parser;
    parser.header_limit(kCallbackHeaderLimit);
    peer->close_after(kRequestLimit);
    co_await http::async_read_header(peer->socket, buffer, parser,
                                     asio::redirect_error(asio::use_awaitable, error));
    // Stop may have run while the read was pending; in that case no answer is written.
    if (!error && !impl->stopped) {
        auto response = answer(*impl, parser.get());
        co_await http::async_write(peer->socket, response, asio::redirect_error(asio::use_awaitable, error));
    }
    // The peer leaves the set before its socket closes, so stop only sees connections that are
    // still being served.
    peer->deadline.cancel();
    impl->connections.erase(peer);
    peer->socket.shutdown(tcp::socket::shutdown_both, error);
    peer->socket.close(error);
}

asio::awaitable<void> accept_loop(std::shared_ptr<Impl> impl) {
    // The loop ends once stop closes the acceptor. Any other accept error is skipped, and
    // accepting goes on.
    while (impl->acceptor.is_open()) {
        beast::error_code error;
        tcp::socket socket =
            co_await impl->acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
        if (error) {
            if (error == asio::error::operation_aborted || !impl->acceptor.is_open()) break;
            continue;
        }
        // Every peer runs on the same strand, so serve and stop never touch the connection set at
        // the same time.
        auto peer = std::make_shared<Peer>(std::move(socket), impl->strand);
        asio::co_spawn(impl->strand, serve(impl, std::move(peer)), asio::detached);
    }
}

}  // namespace

OAuthListener::OAuthListener(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

core::Result<std::unique_ptr<OAuthListener>> OAuthListener::start(core::Runtime& runtime,
                                                                  OAuthListenerSpec spec) {
    auto impl = std::make_shared<Impl>(runtime.io(), std::move(spec));
    // Nothing runs on the strand yet, so the acceptor is set up here directly.
    beast::error_code error;
    // Only the IPv4 loopback address is bound, so other hosts cannot reach the port. Port 0 lets
    // the system choose, and port() reports the bound one.
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), impl->spec.port);
    impl->acceptor.open(endpoint.protocol(), error);
    // Each step runs only if the one before it succeeded, so error holds the first failure's text.
    if (!error) impl->acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) impl->acceptor.bind(endpoint, error);
    if (!error) impl->acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) return core::fail(error.message());
    impl->bound_port = impl->acceptor.local_endpoint().port();
    // The coroutine holds its own Impl reference and so keeps the state alive after the listener
    // object is gone.
    asio::co_spawn(impl->strand, accept_loop(impl), asio::detached);
    return std::unique_ptr<OAuthListener>(new OAuthListener(std::move(impl)));
}

OAuthListener::~OAuthListener() { stop(); }

std::uint16_t OAuthListener::port() const { return impl_->bound_port; }

void OAuthListener::stop() {
    // Shared with the closing work, which may outlive this call when the runtime is slow.
    auto closed = std::make_shared<std::promise<void>>();
    auto done = closed->get_future();
    // dispatch runs the closing at once when the caller is already on the strand, and queues it
    // otherwise. Closing the acceptor and the sockets makes the pending accept and reads end with
    // errors.
    asio::dispatch(impl_->strand, [impl = impl_, closed] {
        if (!impl->stopped) {
            impl->stopped = true;
            beast::error_code ignored;
            impl->acceptor.close(ignored);
            for (const auto& peer : impl->connections) peer->socket.close(ignored);
        }
        closed->set_value();
    });
    // After kStopLimit this call returns even if the closing has not run. A later stop finds
    // stopped set and only settles its own promise.
    done.wait_for(kStopLimit);
}

}  // namespace platform::shell
