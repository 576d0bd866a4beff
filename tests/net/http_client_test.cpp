/*
 * Tests net::http::stream and net::http::transfer against a mock HTTP server. stream hands body
 * pieces to a reader as they arrive and keeps no body on success, but it collects the body of an
 * error status. transfer collects the whole body. The cases cover the silence limit, a reader that
 * ends the transfer, the body-size cap, stop tokens, and connection reuse within one thread. They
 * also check how failures map onto TransportError kinds.
 */
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/stop.hpp"
#include "support/mock_http_server.hpp"

namespace {

using namespace std::chrono_literals;
using net::http::TransportError;
using test_support::Fault;
using test_support::MockHttpServer;
using test_support::MockResponse;
using Kind = TransportError::Kind;

// Builds a POST of "{}" to the mock's /stream path; timeout is the whole-request limit, and 0ms is
// used below to mean none.
net::http::Request post_to(const MockHttpServer& server, std::chrono::milliseconds timeout = 5s) {
    net::http::Request request;
    request.url = server.base_url() + "/stream";
    request.body = "{}";
    request.timeout = timeout;
    return request;
}

TEST(HttpStream, PiecesReachTheReaderAsTheyArrive) {
    MockHttpServer server;
    MockResponse answer = MockResponse::sse({"first "});
    // A held chunk is kept back by the mock until release(), so the first piece goes out alone.
    answer.chunks.push_back({"second", 0ms, /*held=*/true});
    server.on("POST", "/stream", answer);

    std::promise<void> first_seen;
    std::string received;
    // stream blocks until the held chunk is released, so it runs on another thread while this one
    // waits for the first piece.
    auto reply = std::async(std::launch::async, [&] {
        return net::http::stream(post_to(server), [&](std::string_view chunk) {
            // received is empty only until the first piece is appended, so the promise is set just
            // once.
            if (received.empty()) first_seen.set_value();
            received += chunk;
            return true;
        });
    });
    ASSERT_EQ(first_seen.get_future().wait_for(5s), std::future_status::ready)
        << "the first piece arrives while the second is still held back";
    // Releasing the held chunk lets the mock finish the reply, so reply.get() can return.
    server.release();
    auto response = reply.get();
    ASSERT_TRUE(response.has_value()) << response.error().text;
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "") << "a streamed body is not kept";
    EXPECT_EQ(received, "first second");
}

TEST(HttpStream, TheBodyOfAnErrorStatusIsCollected) {
    MockHttpServer server;
    server.on("POST", "/stream", MockResponse::json(500, R"({"error":"boom"})"));
    bool called = false;
    // The assignment returns true; for a 500 the body is collected into the response and the
    // reader is not called.
    auto response = net::http::stream(post_to(server), [&](std::string_view) { return called = true; });
    ASSERT_TRUE(response.has_value()) << response.error().text;
    EXPECT_EQ(response->status, 500);
    EXPECT_EQ(response->body, R"({"error":"boom"})");
    EXPECT_FALSE(called);
}

TEST(HttpStream, SilenceLimitEndsAStalledStream) {
    MockHttpServer server;
    MockResponse stalled = MockResponse::sse({"data: 1\n\n"});
    // The first chunk still reaches the reader, as the expectation below shows, and then the mock
    // sends nothing more.
    stalled.fault = Fault::stall_after_headers;
    server.on("POST", "/stream", stalled);
    auto request = post_to(server, 0ms);  // no whole-request limit
    // silence_limit bounds the time between pieces of data, separately from the whole-request
    // timeout turned off above.
    request.silence_limit = 200ms;
    std::string received;
    const auto started = std::chrono::steady_clock::now();
    auto response = net::http::stream(request, [&](std::string_view chunk) {
        received += chunk;
        return true;
    });
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, Kind::Transient);
    EXPECT_EQ(response.error().text, "Timeout was reached: no data received for 200 milliseconds");
    EXPECT_EQ(received, "data: 1\n\n");
    // The three-second bound guards against a hang if the silence limit were not applied.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST(HttpStream, TheReaderCanEndTheTransfer) {
    MockHttpServer server;
    server.on("POST", "/stream", MockResponse::sse({"a", "b", "c"}));
    int pieces = 0;
    // ++pieces < 1 is false on the first call, so the reader declines at once and no second piece
    // is delivered.
    auto response = net::http::stream(post_to(server), [&](std::string_view) { return ++pieces < 1; });
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, Kind::Declined);
    EXPECT_EQ(pieces, 1);
}

TEST(HttpTransfer, ABodyPastItsCapIsRefusedWhetherCollectedOrStreamed) {
    MockHttpServer server;
    server.on("POST", "/stream", MockResponse::json(200, std::string(3000, 'x')));
    server.on("POST", "/error", MockResponse::json(500, std::string(3000, 'x')));
    auto request = post_to(server);
    // The 2048-byte cap is below the 3000-byte bodies served on both paths.
    request.max_body_bytes = 2048;

    auto collected = net::http::transfer(request);
    ASSERT_FALSE(collected.has_value());
    EXPECT_EQ(collected.error().kind, Kind::TooLarge);
    EXPECT_EQ(collected.error().text, "Reply body larger than the 2048 byte limit");

    std::size_t streamed = 0;
    auto piecewise = net::http::stream(request, [&](std::string_view chunk) {
        streamed += chunk.size();
        return true;
    });
    ASSERT_FALSE(piecewise.has_value());
    EXPECT_EQ(piecewise.error().kind, Kind::TooLarge);
    // The reader never receives more than the cap before the transfer fails.
    EXPECT_LE(streamed, 2048u);

    request.url = server.base_url() + "/error";
    // The collected body of an error status is held to the same cap.
    EXPECT_EQ(net::http::stream(request, [](std::string_view) { return true; }).error().kind, Kind::TooLarge);

    request.max_body_bytes = 3000;
    // With the cap raised to exactly 3000 the body passes, since only a body larger than the cap
    // is refused; transfer returns the 500 as a status, not an error.
    EXPECT_EQ(net::http::transfer(request)->status, 500) << "a body at its cap is whole";
    EXPECT_EQ(net::http::body_too_large_text(net::http::kDefaultMaxBodyBytes),
              "Reply body larger than the 32 MiB limit");
}

TEST(HttpTransfer, AStopEndsTheWaitAtOnce) {
    MockHttpServer server;
    server.on("POST", "/stream", MockResponse::with_fault(Fault::stall_before_headers));
    std::stop_source stop;
    // The jthread waits until the mock has seen the request, so the stop arrives while transfer is
    // blocked waiting for headers; it joins at scope end.
    std::jthread stopper([&] {
        server.wait_for_requests(1);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    // The 30-second timeout cannot end the wait within the three-second bound below, so only the
    // stop can.
    auto response = net::http::transfer(post_to(server, 30s), stop.get_token());
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, Kind::Stopped);
    EXPECT_EQ(response.error().text, core::kStoppedText);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST(HttpTransfer, AThreadsRequestsToOneServerGoOutOnOneConnection) {
    MockHttpServer server;
    server.on("POST", "/stream", MockResponse::json(200, "{}"));
    // Three transfers made one after another on this thread reach the mock over a single
    // connection.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(net::http::transfer(post_to(server))->status, 200);
    EXPECT_EQ(server.connection_count(), 1u) << "the open connection is used again";

    // A request from another thread opens a second connection instead of sharing this thread's.
    std::thread([&] { EXPECT_EQ(net::http::transfer(post_to(server))->status, 200); }).join();
    EXPECT_EQ(server.connection_count(), 2u) << "another thread has connections of its own";

    // A reader that makes a request of its own while its transfer runs.
    server.on("POST", "/inner", MockResponse::json(200, "{}"));
    auto inner = post_to(server);
    inner.url = server.base_url() + "/inner";
    int inner_status = 0;
    // The reader issues a nested transfer on the same thread while the outer stream is still
    // running; the zero check makes it happen only once.
    auto outer = net::http::stream(post_to(server), [&](std::string_view) {
        if (inner_status == 0) inner_status = net::http::transfer(inner)->status;
        return true;
    });
    // The nested request neither fails nor breaks the outer stream.
    ASSERT_TRUE(outer.has_value());
    EXPECT_EQ(inner_status, 200);
}

TEST(HttpTransfer, FailuresWorthAnotherTryAreMarkedTransient) {
    // The server in this scope is destroyed, leaving a URL whose port refuses connections.
    std::string closed_port_url;
    {
        MockHttpServer gone;
        closed_port_url = gone.base_url();
    }
    MockHttpServer server;
    server.on("POST", "/reset", MockResponse::with_fault(Fault::reset_before_headers));
    server.on("POST", "/stall", MockResponse::with_fault(Fault::stall_before_headers));
    struct Case {
        std::string url;
        Kind kind;
    };
    // A reset, a stall past the time limit and a refused connection can succeed on a retry and are
    // Transient; an ftp URL is marked Other.
    const Case cases[] = {
        {server.base_url() + "/reset", Kind::Transient},
        {server.base_url() + "/stall", Kind::Transient},  // the time limit
        {closed_port_url + "/x", Kind::Transient},        // connection refused
        {"ftp://127.0.0.1/x", Kind::Other},
    };
    for (const auto& c : cases) {
        net::http::Request request;
        request.url = c.url;
        // The 300 ms timeout keeps the stalled case short.
        request.timeout = 300ms;
        auto response = net::http::transfer(request);
        ASSERT_FALSE(response.has_value()) << c.url;
        EXPECT_EQ(response.error().kind, c.kind) << c.url << ": " << response.error().text;
    }
}

}  // namespace
