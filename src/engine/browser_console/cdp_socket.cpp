/*
 * Runs one WebSocket request and reply with a local browser on a private io_context, bounded by
 * the exchange's time limit. exchange spawns converse and runs the context for at most the limit.
 * converse records either the reply or a failure text in an optional they share. If the optional
 * is still empty after the run, the limit passed.
 */
#include <utility>  // before Boost's coroutine headers on g++ 12

#include "engine/browser_console/cdp_socket.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace engine::browser_console {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Socket = websocket::stream<tcp::socket>;

// Which step a failure belongs to, for its text.
enum class Step { Connect, Send, Read };

std::string failure_text(Step step, const boost::system::error_code& error) {
    switch (step) {
        case Step::Connect:
            return "WebSocket connect failed: " + error.message();
        case Step::Send:
            return "WebSocket send failed: " + error.message();
        case Step::Read:
            // A close frame or end of stream while waiting for the reply gets its own text.
            if (error == websocket::error::closed || error == asio::error::eof) return "WebSocket stream ended";
            return "WebSocket read error: " + error.message();
    }
    return error.message();
}

asio::awaitable<void> converse(const CdpExchange& exchange, Socket& ws, std::optional<core::Result<std::string>>& outcome) {
    // Advanced as the conversation progresses, so a thrown error is labelled with the phase it
    // happened in.
    Step step = Step::Connect;
    try {
        tcp::resolver resolver(co_await asio::this_coro::executor);
        const auto endpoints =
            co_await resolver.async_resolve(exchange.address.host, exchange.address.port, asio::use_awaitable);
        co_await asio::async_connect(ws.next_layer(), endpoints, asio::use_awaitable);
        // The handshake sends host:port as the Host header and the parsed target as the request
        // path.
        co_await ws.async_handshake(exchange.address.host + ":" + exchange.address.port, exchange.address.target,
                                    asio::use_awaitable);
        step = Step::Send;
        ws.text(true);
        co_await ws.async_write(asio::buffer(exchange.message), asio::use_awaitable);
        std::string reply;
        if (exchange.is_reply) {
            step = Step::Read;
            // Protocol events may arrive before the reply. Messages that is_reply rejects are
            // dropped, and reading goes on until the reply, a binary frame, an error or the time
            // limit.
            while (true) {
                beast::flat_buffer buffer;
                co_await ws.async_read(buffer, asio::use_awaitable);
                if (!ws.got_text()) {
                    outcome = core::fail("Non-text response: a binary frame");
                    break;
                }
                std::string message = beast::buffers_to_string(buffer.data());
                if (exchange.is_reply(message)) {
                    reply = std::move(message);
                    break;
                }
            }
        }
        // Keeps an earlier failure, such as the binary frame. Otherwise it stores the reply, or an
        // empty string when none was awaited, before closing, so a close error cannot change the
        // outcome.
        if (!outcome) outcome = std::move(reply);
        boost::system::error_code ignored;
        co_await ws.async_close(websocket::close_code::normal,
                                asio::redirect_error(asio::use_awaitable, ignored));
    } catch (const boost::system::system_error& error) {
        if (!outcome) outcome = core::fail(failure_text(step, error.code()));
    }
}

}  // namespace

std::optional<LoopbackSocketAddress> loopback_socket_address(std::string_view url) {
    if (!url.starts_with("ws://")) return std::nullopt;
    url.remove_prefix(5);
    const auto path = url.find('/');
    std::string_view authority = url.substr(0, path);
    const std::string target = path == std::string_view::npos ? "/" : std::string(url.substr(path));
    std::string_view host;
    std::string_view port;
    if (authority.starts_with("[::1]")) {
        host = "::1";
        authority.remove_prefix(5);
    } else {
        host = authority.substr(0, authority.find(':'));
        authority.remove_prefix(host.size());
    }
    if (authority.starts_with(':')) port = authority.substr(1);
    else if (!authority.empty()) return std::nullopt;
    if (host != "127.0.0.1" && host != "localhost" && host != "::1") return std::nullopt;
    if (port.empty()) port = "80";
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return LoopbackSocketAddress{.host = std::string(host), .port = std::string(port), .target = target};
}

core::Result<std::string> exchange(const CdpExchange& exchange) {
    asio::io_context io;
    Socket ws(io);
    std::optional<core::Result<std::string>> outcome;
    asio::co_spawn(io, converse(exchange, ws, outcome), asio::detached);
    // run_for stops after the limit even when resolve, connect or read is still pending. The
    // unfinished coroutine then never sets outcome.
    io.run_for(exchange.limit);
    if (!outcome) return core::fail("CDP response timeout");
    return std::move(*outcome);
}

}  // namespace engine::browser_console
