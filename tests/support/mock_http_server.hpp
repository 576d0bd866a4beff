#pragma once
// A loopback HTTP/1.1 server for tests that plays a remote service. It listens on
// 127.0.0.1 with a random port, answers each request with the response scripted
// for its method and path, and records every request it receives.
//
//   test_support::MockHttpServer server;
//   server.on("POST", "/v1/messages", test_support::MockResponse::json(200, R"({"ok":true})"));
//   ... point the client at server.base_url() ...
//   EXPECT_EQ(server.requests().at(0).header("x-api-key"), "k");
//
// Beyond plain answers a response can wait before answering, stall (never answer,
// or answer the headers and then go silent), reset the connection, and stream
// chunks with pauses between them (server-sent events).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent: path plus query
    HeaderList headers;
    std::string body;

    // The target without its query.
    std::string path() const;
    // First header of that name (case-insensitive), empty when absent.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
};

// One piece of a streamed body.
struct Chunk {
    std::string data;
    std::chrono::milliseconds pause_before{0};
    // Held back until the test calls MockHttpServer::release() (one release per
    // held chunk), so a test can prove the client saw what came before.
    bool held = false;
};

// What goes wrong, if anything, while answering.
enum class Fault {
    none,
    stall_before_headers,  // read the request, then never answer
    stall_after_headers,   // send the headers (and any chunks), then never finish
    reset_before_headers,  // read the request, then reset the connection
    reset_after_headers,   // send the headers (and any chunks), then reset
};

struct MockResponse {
    int status = 200;
    HeaderList headers;
    std::string body;           // sent whole, with Content-Length, when `chunks` is empty
    std::vector<Chunk> chunks;  // otherwise sent with chunked transfer encoding
    std::chrono::milliseconds delay{0};  // before the status line
    Fault fault = Fault::none;

    static MockResponse json(int status, std::string body);
    static MockResponse text(int status, std::string body, std::string content_type = "text/plain");
    // A text/event-stream response sending each event (as given: format them with
    // sse_event) as its own chunk, `pause` before each one.
    static MockResponse sse(const std::vector<std::string>& events, std::chrono::milliseconds pause = {});
    static MockResponse with_fault(Fault fault);

    MockResponse& header(std::string name, std::string value);
};

// Formats one server-sent event: optional "event:" line, one "data:" line per
// line of `data`, and the blank line that ends the event.
std::string sse_event(const std::string& data, const std::string& event = "");

// A streamed chunk as the server wrote it, with the time it went out.
struct SentChunk {
    std::string data;
    std::chrono::steady_clock::time_point sent_at;
};

class MockHttpServer {
public:
    using Handler = std::function<MockResponse(const RecordedRequest&)>;

    MockHttpServer();
    // Ends stalls and open connections and joins every thread.
    ~MockHttpServer();
    MockHttpServer(const MockHttpServer&) = delete;
    MockHttpServer& operator=(const MockHttpServer&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>"
    std::string base_url() const;

    // Scripts the answers for `method` and `path` (the target without its query).
    // Responses queue up: each request takes the next one, and the last one
    // keeps answering. Unscripted requests get 404.
    void on(const std::string& method, const std::string& path, MockResponse response);
    // Computes the answer from the request; replaces any queued responses.
    void on(const std::string& method, const std::string& path, Handler handler);

    // Lets one held chunk go.
    void release();

    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;
    // Drops the requests recorded so far (a benchmark's server would otherwise
    // hold every request of every repetition).
    void clear_requests();
    // Waits until at least `count` requests have arrived; false at the time limit.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    // The most requests answered at one time. A request counts from its arrival
    // until its answer is written or its client goes away (also while it stalls).
    std::size_t most_concurrent_requests() const;
    // Connections accepted so far.
    std::size_t connection_count() const;
    // Chunks written so far, over all responses, in order.
    std::vector<SentChunk> sent_chunks() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace test_support
