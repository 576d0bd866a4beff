#include "platform/shell/asset_server.hpp"

#include <utility>  // before the coroutine headers of Boost 1.74

#include <chrono>
#include <string>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include "core/log.hpp"
#include "platform/shell/page_server.hpp"

namespace platform::shell {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Each read and each write must finish within this time, else the stream's timer fails it and the
// connection closes.
constexpr auto kIdleLimit = std::chrono::seconds(30);
// A request header over 16 KiB makes the read fail and closes the connection.
constexpr std::uint32_t kRequestHeaderLimit = 16 * 1024;

http::response<http::string_body> answer(const AssetTable& table,
                                         const http::request<http::empty_body>& request) {
    http::response<http::string_body> response;
    response.version(request.version());
    response.keep_alive(request.keep_alive());
    response.set(http::field::server, "Vestrel");

    if (request.method() != http::verb::get && request.method() != http::verb::head) {
        response.result(http::status::method_not_allowed);
        response.set(http::field::allow, "GET, HEAD");
        response.prepare_payload();
        return response;
    }
    std::string_view target(request.target().data(), request.target().size());
    // The query and fragment are dropped before lookup: "/app.js?v=2" is looked up as "/app.js".
    target = target.substr(0, target.find_first_of("?#"));
    auto page = resolve_page_request(table, target);
    if (!page) {
        response.result(http::status::not_found);
        response.set(http::field::content_type, "text/plain");
        response.body() = "Not Found";
        response.prepare_payload();
        return response;
    }
    response.result(http::status::ok);
    response.set(http::field::content_type, page->content_type);
    if (page->content_security_policy) {
        response.set("Content-Security-Policy", *page->content_security_policy);
    }
    response.body() = std::move(page->body);
    response.prepare_payload();
    // A HEAD answer keeps the length of the GET answer but sends no body.
    if (request.method() == http::verb::head) response.body().clear();
    return response;
}

asio::awaitable<void> serve(tcp::socket socket, const AssetTable& table) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    beast::error_code error;
    while (true) {
        http::request_parser<http::empty_body> parser;
        parser.header_limit(kRequestHeaderLimit);
        stream.expires_after(kIdleLimit);
        // Only the header is read: no method served here takes a body, and a
        // request that has one is answered and its connection closed.
        co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, error));
        if (error) break;
        auto response = answer(table, parser.get());
        // A request with a body leaves it unread in the buffer, where the next read would take it
        // for a request, so the connection closes after this answer.
        if (!parser.is_done()) response.keep_alive(false);
        const bool keep_alive = response.keep_alive();
        stream.expires_after(kIdleLimit);
        co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, error));
        if (error || !keep_alive) break;
    }
    stream.socket().shutdown(tcp::socket::shutdown_both, error);
}

asio::awaitable<void> accept_loop(tcp::acceptor& acceptor, const AssetTable& table) {
    while (acceptor.is_open()) {
        beast::error_code error;
        tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
        if (error) {
            // operation_aborted means the acceptor was closed or cancelled, which ends the loop;
            // any other accept error only skips that connection.
            if (error == asio::error::operation_aborted) break;
            continue;
        }
        asio::co_spawn(acceptor.get_executor(), serve(std::move(socket), table), asio::detached);
    }
}

}  // namespace

struct AssetServer::Impl {
    // The concurrency hint of 1 matches the single thread that runs the context.
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    std::thread thread;
};

AssetServer::AssetServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

core::Result<std::unique_ptr<AssetServer>> AssetServer::start(const AssetTable& table, std::uint16_t port) {
    auto impl = std::make_unique<Impl>();
    beast::error_code error;
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    impl->acceptor.open(endpoint.protocol(), error);
    // reuse_address lets a restarted program bind the port while connections of its previous run
    // linger in TIME_WAIT.
    if (!error) impl->acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) impl->acceptor.bind(endpoint, error);
    if (!error) impl->acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        return core::fail(fmt::format("Cannot listen on 127.0.0.1:{}: {}", port, error.message()));
    }
    // The accept loop is queued before the thread starts, so run() has work and does not return at
    // once.
    asio::co_spawn(impl->io, accept_loop(impl->acceptor, table), asio::detached);
    impl->thread = std::thread([io = &impl->io] { io->run(); });
    return std::unique_ptr<AssetServer>(new AssetServer(std::move(impl)));
}

AssetServer::~AssetServer() {
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

// Reads the bound endpoint, so after starting with port 0 it reports the port the system chose.
std::uint16_t AssetServer::port() const { return impl_->acceptor.local_endpoint().port(); }

}  // namespace platform::shell
