#include "platform/shell/oauth_listener.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "core/runtime.hpp"
#include "net/http_client.hpp"
#include "support/free_port.hpp"

namespace {

using platform::shell::OAuthListener;

class OAuthListenerTest : public ::testing::Test {
protected:
    // The callback accepts only targets containing "state=good", so each case picks 200 or 400
    // through its query string alone.
    std::unique_ptr<OAuthListener> start(std::uint16_t port) {
        auto listener =
            OAuthListener::start(runtime, {.port = port,
                                           .path = "/auth/callback",
                                           .page = "<p>done</p>",
                                           .on_callback = [this](const std::string& target) {
                                               std::lock_guard lock(mutex);
                                               handed.push_back(target);
                                               return target.find("state=good") != std::string::npos;
                                           }});
        EXPECT_TRUE(listener.has_value()) << listener.error();
        // Returning nullptr on failure lets the caller's ASSERT_TRUE end the test instead of
        // dereferencing an empty result.
        return listener ? std::move(*listener) : nullptr;
    }
    net::http::Response request(const std::string& method, const std::string& target,
                                const std::string& host = "127.0.0.1") {
        net::http::Request r;
        r.method = method;
        r.url = "http://" + host + ":" + std::to_string(port) + target;
        r.timeout = std::chrono::seconds(5);
        auto response = net::http::send(r);
        EXPECT_TRUE(response.has_value()) << response.error();
        // A transport failure yields a default Response, so the status comparison fails visibly
        // instead of value() throwing.
        return response.value_or(net::http::Response{});
    }

    core::Runtime runtime{2};
    // The port is chosen before start, and the first test checks that the listener binds exactly
    // this port rather than one of its own choosing.
    std::uint16_t port = test_support::free_loopback_port();
    std::mutex mutex;
    std::vector<std::string> handed;
};

TEST_F(OAuthListenerTest, OnlyAnAcceptedCallbackGetsThePage) {
    auto listener = start(port);
    ASSERT_TRUE(listener);
    EXPECT_EQ(listener->port(), port);
    struct Case {
        std::string method;
        std::string target;
        long status;
    };
    // Traced: a different path and a path that merely starts with the callback path both get 404,
    // and POST gets 405, all before the callback runs. A callback refusal gets 400. Two accepted
    // GETs in a row both get 200, so the listener keeps serving after its first success.
    const Case cases[] = {
        {"GET", "/favicon.ico", 404},
        {"GET", "/auth/callbackx?state=good", 404},
        {"POST", "/auth/callback?state=good", 405},
        {"GET", "/auth/callback?code=c&state=bad", 400},
        {"GET", "/auth/callback?code=c&state=good", 200},
        {"GET", "/auth/callback?code=d&state=good", 200},
    };
    for (const auto& c : cases) {
        const auto response = request(c.method, c.target);
        EXPECT_EQ(response.status, c.status) << c.method << " " << c.target;
        if (c.status == 200) {
            EXPECT_EQ(response.body, "<p>done</p>");
        }
    }
    // Only the three GETs on the exact callback path reached the callback, in request order,
    // including the one it refused.
    std::lock_guard lock(mutex);
    EXPECT_EQ(handed,
              (std::vector<std::string>{"/auth/callback?code=c&state=bad", "/auth/callback?code=c&state=good",
                                        "/auth/callback?code=d&state=good"}))
        << "only GETs of the callback path reach the handler";
}

TEST_F(OAuthListenerTest, ListensOn127001Only) {
    auto listener = start(port);
    net::http::Request r;
    r.method = "GET";
    r.url = "http://127.0.0.2:" + std::to_string(port) + "/auth/callback?state=good";
    r.timeout = std::chrono::seconds(2);
    EXPECT_FALSE(net::http::send(r).has_value()) << "another loopback address is not served";
}

TEST_F(OAuthListenerTest, StopFreesThePortAndClosesOpenConnections) {
    auto listener = start(port);
    // This connection sends nothing, so stop has to close a connection that is still waiting for a
    // request.
    const int idle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    listener->stop();
    char byte = 0;
    // The 2-second receive timeout turns a connection left open into recv returning -1 with a
    // timeout errno, which fails the expectation instead of hanging the test.
    timeval limit{2, 0};
    ::setsockopt(idle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const auto got = ::recv(idle, &byte, 1, 0);
    // A return of 0 means an orderly close and ECONNRESET an abortive one; either shows stop
    // closed the connection.
    EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET))
        << "the idle connection was closed, not left waiting";
    ::close(idle);

    // Binding the same port right after stop succeeds only if stop released the listening socket.
    auto again = start(port);
    EXPECT_TRUE(again) << "the port is free at once";
    // The first listener is already stopped, and this stop must leave alone the second listener
    // that now holds the port.
    listener->stop();  // a second stop does nothing
}

}  // namespace
