/*
 * Exercises the mock HTTP server by sending it real libcurl requests and checking both sides of
 * each exchange. Each test builds its own server, scripts answers per method and path with on(),
 * makes requests through fetch, and then compares what the client got with what the server
 * recorded in sent_chunks, requests and request_count. fetch records every write callback together
 * with its arrival time. That lets the streaming tests order client arrivals against the server's
 * send times. The cases cover held and paced event streams, injected stalls and resets, queued and
 * handler-built answers, concurrency counting and prompt shutdown.
 */
#include "support/mock_http_server.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using test_support::Fault;
using test_support::MockHttpServer;
using test_support::MockResponse;
using test_support::sse_event;
using Clock = std::chrono::steady_clock;

// One piece handed to the write callback, stamped on the steady clock so it can be compared with
// the server's sent_at.
struct Arrival {
    std::string data;
    Clock::time_point at;
};

// The outcome of one fetch. status stays 0 when no response headers arrived, and body is the
// concatenation of every arrival's data.
struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::vector<Arrival> arrivals;  // one per write callback
    Clock::duration elapsed{};
};

// method is always sent as a custom request verb. An empty body sends no POST fields at all.
// on_data runs inside curl's write callback on the fetching thread, after the piece has been
// recorded.
struct FetchOptions {
    std::string method = "GET";
    std::vector<std::string> headers;
    std::string body;
    std::chrono::milliseconds timeout = 5s;
    std::chrono::milliseconds expect_continue_wait = 1s;
    std::function<void(const std::string&)> on_data;
};

// One request through a fresh libcurl handle, the way the program's clients make them.
Fetched fetch(const std::string& url, const FetchOptions& options = {}) {
    Fetched out;
    // The write callback is captureless so it can decay to a function pointer, so both pointers
    // reach it through CURLOPT_WRITEDATA.
    struct Sink {
        Fetched* out;
        const FetchOptions* options;
    } sink{&out, &options};
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    // Freed only after curl_easy_perform, because curl reads the list during the transfer. With no
    // headers the list stays null.
    for (const auto& h : options.headers) headers = curl_slist_append(headers, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, options.method.c_str());
    if (!options.body.empty()) {
        // libcurl does not copy CURLOPT_POSTFIELDS data, so options.body must outlive the perform
        // call, which it does here.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(options.body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_EXPECT_100_TIMEOUT_MS, static_cast<long>(options.expect_continue_wait.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // Returning anything other than size * n makes curl abort the transfer with a write error.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* user) -> size_t {
        auto* sink = static_cast<Sink*>(user);
        std::string piece(data, size * n);
        sink->out->body += piece;
        sink->out->arrivals.push_back({piece, Clock::now()});
        if (sink->options->on_data) sink->options->on_data(piece);
        return size * n;
    });
    auto start = Clock::now();
    out.code = curl_easy_perform(curl);
    out.elapsed = Clock::now() - start;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return out;
}

TEST(MockHttpServer, StreamsEventsOneByOne) {
    MockHttpServer server;
    const std::vector<std::string> events = {sse_event(R"({"n":1})"), sse_event(R"({"n":2})", "delta"),
                                             sse_event("last\nline")};
    auto response = MockResponse::sse(events);
    // The second and third events wait until the client has seen the one before,
    // which only a stream delivered piece by piece allows.
    response.chunks[1].held = response.chunks[2].held = true;
    server.on("GET", "/stream", response);

    FetchOptions options;
    options.on_data = [&](const std::string&) { server.release(); };
    auto got = fetch(server.base_url() + "/stream", options);

    ASSERT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
    EXPECT_EQ(got.status, 200);
    ASSERT_EQ(got.arrivals.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(got.arrivals[i].data, events[i]);
    auto sent = server.sent_chunks();
    ASSERT_EQ(sent.size(), events.size());
    // Each arrival must come before the next chunk was sent, which proves the chunks were not
    // buffered together.
    EXPECT_LT(got.arrivals[0].at, sent[1].sent_at);
    EXPECT_LT(got.arrivals[1].at, sent[2].sent_at);
    // A typed event writes its event line first, and multi-line data becomes one data line per
    // line.
    EXPECT_EQ(events[1], "event: delta\ndata: {\"n\":2}\n\n");
    EXPECT_EQ(events[2], "data: last\ndata: line\n\n");
}

TEST(MockHttpServer, PausesBetweenStreamedChunksAndBeforeAnswering) {
    MockHttpServer server;
    auto response = MockResponse::sse({sse_event("a"), sse_event("b")}, 80ms);
    response.delay = 100ms;
    server.on("GET", "/slow", response);

    auto got = fetch(server.base_url() + "/slow");

    ASSERT_EQ(got.code, CURLE_OK);
    EXPECT_EQ(got.body, "data: a\n\ndata: b\n\n");
    // 260ms is the 100ms delay plus an 80ms pause before each of the two chunks.
    EXPECT_GE(got.elapsed, 260ms);
    auto sent = server.sent_chunks();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_GE(sent[1].sent_at - sent[0].sent_at, 80ms);
}

struct FaultCase {
    const char* name;
    MockResponse response;
    CURLcode expected;
    std::string body_kept;  // what the client received before the fault
};

// Makes gtest print the case name instead of a byte dump of the parameter.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class MockHttpServerFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(MockHttpServerFaults, ClientSeesTheFault) {
    const auto& c = GetParam();
    MockHttpServer server;
    server.on("POST", "/faulty", c.response);

    FetchOptions options;
    options.method = "POST";
    options.body = "{}";
    // The short time limit makes the stall cases end as CURLE_OPERATION_TIMEDOUT well under the 3s
    // bound. request_count of 1 shows curl made exactly one request.
    options.timeout = 300ms;
    auto got = fetch(server.base_url() + "/faulty", options);

    EXPECT_EQ(got.code, c.expected) << curl_easy_strerror(got.code);
    EXPECT_EQ(got.body, c.body_kept);
    EXPECT_LT(got.elapsed, 3s);
    EXPECT_EQ(server.request_count(), 1u);
}

// The chunk before the fault is sent first, so the client keeps "data: kept\n\n" before timing
// out.
MockResponse stalled_stream() {
    auto r = MockResponse::sse({sse_event("kept")});
    r.fault = Fault::stall_after_headers;
    return r;
}

MockResponse reset_stream() {
    auto r = MockResponse::sse({sse_event("kept")});
    r.fault = Fault::reset_after_headers;
    return r;
}

// The naming lambda gives each instantiated test its case name as a suffix.
INSTANTIATE_TEST_SUITE_P(
    All, MockHttpServerFaults,
    testing::Values(
        FaultCase{"StallBeforeHeaders", MockResponse::with_fault(Fault::stall_before_headers), CURLE_OPERATION_TIMEDOUT, ""},
        FaultCase{"StallMidStreamKeepsEvents", stalled_stream(), CURLE_OPERATION_TIMEDOUT, "data: kept\n\n"},
        FaultCase{"ResetBeforeHeaders", MockResponse::with_fault(Fault::reset_before_headers), CURLE_RECV_ERROR, ""},
        FaultCase{"ResetMidStream", reset_stream(), CURLE_RECV_ERROR, "data: kept\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MockHttpServer, RecordsRequests) {
    MockHttpServer server;
    server.on("POST", "/v1/messages", MockResponse::json(201, R"({"id":"m1"})"));

    FetchOptions options;
    options.method = "POST";
    options.headers = {"X-Api-Key: secret-1", "Content-Type: application/json"};
    options.body = R"({"prompt":"hi"})";
    auto got = fetch(server.base_url() + "/v1/messages?beta=true", options);

    EXPECT_EQ(got.status, 201);
    EXPECT_EQ(got.body, R"({"id":"m1"})");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/v1/messages?beta=true");
    // path() drops the query string, and header lookups ignore case, as the two differently cased
    // names show.
    EXPECT_EQ(r.path(), "/v1/messages");
    EXPECT_EQ(r.header("x-api-key"), "secret-1");
    EXPECT_EQ(r.header("CONTENT-TYPE"), "application/json");
    EXPECT_FALSE(r.has_header("Authorization"));
    EXPECT_EQ(r.body, R"({"prompt":"hi"})");
}

TEST(MockHttpServer, TakesLargeBodiesThatWaitForContinue) {
    MockHttpServer server;
    server.on("POST", "/upload", MockResponse::json(200, "{}"));

    FetchOptions options;
    options.method = "POST";
    options.headers = {"Expect: 100-continue"};
    // 3 MiB body. The Expect header makes curl wait for the server's go-ahead before sending it.
    options.body = std::string(3 * 1024 * 1024, 'x');
    // Without the server's go-ahead the client would sit out this wait and then
    // hit its own time limit.
    options.expect_continue_wait = 20s;
    auto got = fetch(server.base_url() + "/upload", options);

    ASSERT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].body.size(), options.body.size());
}

// Repeated on() calls for one method and path queue their answers, and the last one keeps
// repeating once reached, which gives 503, 200, 200. A handler that throws becomes a 500 whose
// body carries the exception text.
TEST(MockHttpServer, QueuedResponsesThenTheLastRepeats) {
    MockHttpServer server;
    server.on("GET", "/poll", MockResponse::json(503, R"({"error":"busy"})"));
    server.on("GET", "/poll", MockResponse::json(200, R"({"ok":true})"));
    server.on("POST", "/echo", [](const test_support::RecordedRequest& r) { return MockResponse::text(200, r.body); });
    server.on("GET", "/broken", [](const test_support::RecordedRequest&) -> MockResponse {
        throw std::runtime_error("no fixture");
    });

    std::vector<long> statuses;
    for (int i = 0; i < 3; ++i) statuses.push_back(fetch(server.base_url() + "/poll").status);
    EXPECT_EQ(statuses, (std::vector<long>{503, 200, 200}));

    FetchOptions post;
    post.method = "POST";
    post.body = "ping";
    EXPECT_EQ(fetch(server.base_url() + "/echo", post).body, "ping");
    // Same path, other method: not scripted.
    EXPECT_EQ(fetch(server.base_url() + "/echo").status, 404);
    auto broken = fetch(server.base_url() + "/broken");
    EXPECT_EQ(broken.status, 500);
    EXPECT_EQ(broken.body, "mock handler failed: no fixture");
}

// A request counts as answered while its client waits for it: one given up
// on is over at once, though the server's thread holding it has not looked
// yet, and one still waited for counts beside the next.
TEST(MockHttpServer, ConcurrentRequestsAreThoseWhoseClientsStillWait) {
    struct Case {
        const char* name;
        std::chrono::milliseconds first_client_waits;
        int rounds;
        std::size_t most_concurrent;
    };
    // The hold is applied per request by the handler below, so every round's first request is
    // held.
    constexpr auto kHeld = 300ms;  // how long the server holds the first request
    // Many rounds where the first client gives up: the holding thread may look
    // before or after the next request comes.
    const Case cases[] = {{"the first client gave up", 20ms, 40, 1}, {"both clients wait", 5s, 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MockHttpServer server;
        server.on("GET", "/held", [&](const test_support::RecordedRequest&) {
            auto held = MockResponse::text(200, "late");
            held.delay = kHeld;
            return held;
        });
        server.on("GET", "/quick", MockResponse::text(200, "now"));
        for (int round = 0; round < c.rounds; ++round) {
            std::thread first([&] {
                FetchOptions options;
                options.timeout = c.first_client_waits;
                fetch(server.base_url() + "/held", options);
            });
            if (c.first_client_waits < kHeld) {
                // Joining here guarantees the first client has closed its connection before the
                // quick request is sent.
                first.join();  // its client has closed the connection
            } else {
                // Each round adds two requests, so after the first request of round r the count is
                // 2r + 1. For example, round 1 waits for 3.
                EXPECT_TRUE(server.wait_for_requests(2 * round + 1));  // its client still waits
            }
            EXPECT_EQ(fetch(server.base_url() + "/quick").body, "now");
            // In the waiting case this joins only after the quick answer, while the held answer is
            // still pending.
            if (first.joinable()) first.join();
        }
        EXPECT_EQ(server.most_concurrent_requests(), c.most_concurrent);
    }
}

TEST(MockHttpServer, StopsPromptlyWhileAResponseStalls) {
    auto server = std::make_unique<MockHttpServer>();
    server->on("GET", "/hang", MockResponse::with_fault(Fault::stall_before_headers));
    Fetched got;
    std::thread client([&] {
        FetchOptions options;
        options.timeout = 10s;
        got = fetch(server->base_url() + "/hang", options);
    });
    // Ensures the request is inside the server, stalled before headers, before the server is
    // destroyed.
    ASSERT_TRUE(server->wait_for_requests(1));

    auto start = Clock::now();
    // Destroying the server while the response stalls must close the client's connection. The
    // client then fails with an error other than its own 10s timeout, and it does so within 2s.
    server.reset();
    client.join();

    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_NE(got.code, CURLE_OK);
    EXPECT_NE(got.code, CURLE_OPERATION_TIMEDOUT);
}

}  // namespace
