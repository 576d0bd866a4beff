#pragma once
// Shared by the mock servers' sources only (it pulls in Beast; keep it out of
// the public test-support headers).

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "support/mock_http_server.hpp"

namespace test_support {

// Listens on 127.0.0.1 with a port the system picks, so tests never collide and
// nothing is reachable from outside.
inline void listen_on_loopback(boost::asio::ip::tcp::acceptor& acceptor) {
    using boost::asio::ip::tcp;
    tcp::endpoint loopback(boost::asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(loopback.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(loopback);
    acceptor.listen();
}

inline RecordedRequest to_recorded(const boost::beast::http::request<boost::beast::http::string_body>& req) {
    RecordedRequest r{std::string(req.method_string()), std::string(req.target()), {}, req.body()};
    for (const auto& field : req) r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    return r;
}

}  // namespace test_support
