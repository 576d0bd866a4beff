/*
 * Tests PageDownloader, which fetches a batch of page requests and returns one outcome per request
 * in request order. Before any byte is sent it refuses loopback, private, link-local, unique-local
 * and non-web addresses. letting_through exempts one numeric host and port so the loopback mock
 * can be reached at all. The cases cover redirects, per-page and whole-call time limits, a cap on
 * decoded body bytes, the headers sent, status passed through, and stop tokens.
 */
#include "net/page_download.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <sstream>

#include "core/stop.hpp"
#include "support/mock_http_server.hpp"
#include "support/test_paths.hpp"

namespace {

using namespace std::chrono_literals;
using net::PageDownloader;
using test_support::Fault;
using test_support::MockHttpServer;
using test_support::MockResponse;

// Sends a batch of one request and returns its only outcome; front() relies on download giving one
// result per request.
core::Result<net::DownloadedPage> download_one(const PageDownloader& downloader, const std::string& url) {
    return std::move(downloader.download({{.url = url, .headers = {}}}).front());
}

PageDownloader letting_through(const MockHttpServer& server, PageDownloader::Options options = {}) {
    options.let_through = net::LetThrough{.numeric_host = "127.0.0.1", .port = server.port()};
    return PageDownloader(std::move(options));
}

// A bare 302 whose Location header holds the given target.
MockResponse redirect_to(const std::string& location) {
    MockResponse response;
    response.status = 302;
    response.headers = {{"Location", location}};
    return response;
}

struct GuardCase {
    std::string name;
    std::string host;  // with the mock's port appended
    std::string refusal;
};

// gtest uses this overload to print a case by its name when a test fails.
void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.name; }

class AddressGuard : public testing::TestWithParam<GuardCase> {};

TEST_P(AddressGuard, RefusesBeforeAnyByteReachesTheTarget) {
    MockHttpServer server;
    server.on("GET", "/", MockResponse::text(200, "reached", "text/html"));
    const auto& c = GetParam();
    const std::string url = c.host.find("://") == std::string::npos
                                ? "http://" + c.host + ":" + std::to_string(server.port()) + "/"
                                : c.host;
    // A default downloader has no exemption, so every loopback spelling must be refused.
    auto page = download_one(PageDownloader(), url);
    ASSERT_FALSE(page.has_value()) << "fetched " << url;
    EXPECT_NE(page.error().find(c.refusal), std::string::npos) << page.error();
    // A request count of zero shows the refusal came before connecting, not after a reply.
    EXPECT_EQ(server.request_count(), 0u);
}

// The loopback cases spell one address as a name, dotted, decimal, hex, IPv6 and IPv4-mapped IPv6;
// the last argument names each instantiation by its case name.
INSTANTIATE_TEST_SUITE_P(
    Targets, AddressGuard,
    testing::Values(GuardCase{"loopback_name", "localhost", "loopback address"},
                    GuardCase{"loopback_dotted", "127.0.0.1", "loopback address"},
                    GuardCase{"loopback_decimal", "2130706433", "loopback address"},
                    GuardCase{"loopback_hex", "0x7f000001", "loopback address"},
                    GuardCase{"loopback_ipv6", "[::1]", "loopback address"},
                    GuardCase{"private", "10.0.0.1", "Refused to connect to 10.0.0.1 (private address)"},
                    GuardCase{"metadata", "169.254.169.254", "link-local address"},
                    GuardCase{"ipv6_link_local", "[fe80::1]", "link-local address"},
                    GuardCase{"ipv6_unique_local", "[fc00::1]", "unique local address"},
                    GuardCase{"ipv4_mapped_loopback", "[::ffff:127.0.0.1]", "loopback address"},
                    GuardCase{"ftp", "ftp://127.0.0.1/file", "Refused non-web address: ftp://"},
                    GuardCase{"file", "file:///etc/passwd", "Refused non-web address: file://"}),
    [](const testing::TestParamInfo<GuardCase>& info) { return info.param.name; });

// The second server runs on the same host but another port, so the redirect to it falls outside
// the exemption.
TEST(PageDownload, TheLetThroughCoversOnePortNotARedirectToAnother) {
    MockHttpServer allowed;
    MockHttpServer other;
    other.on("GET", "/", MockResponse::text(200, "reached", "text/html"));
    allowed.on("GET", "/", redirect_to(other.base_url() + "/"));

    auto page = download_one(letting_through(allowed), allowed.base_url() + "/");
    ASSERT_FALSE(page.has_value());
    EXPECT_NE(page.error().find("loopback address"), std::string::npos) << page.error();
    EXPECT_EQ(allowed.request_count(), 1u);
    EXPECT_EQ(other.request_count(), 0u);
}

TEST(PageDownload, FollowsFiveRedirectsAndRefusesTheSixth) {
    MockHttpServer server;
    // The paths form a chain /0 to /6, each redirecting to the next, and /6 serves the page.
    for (int hop = 0; hop < 6; ++hop)
        server.on("GET", "/" + std::to_string(hop), redirect_to("/" + std::to_string(hop + 1)));
    server.on("GET", "/6", MockResponse::text(200, "arrived", "text/plain; charset=utf-8"));
    const auto downloader = letting_through(server);

    // Starting at /1 takes five redirects (/1 to /6) and is allowed.
    auto five = download_one(downloader, server.base_url() + "/1");
    ASSERT_TRUE(five.has_value()) << five.error();
    EXPECT_EQ(five->status, 200);
    EXPECT_EQ(five->body, "arrived");
    // The content type is kept as the full header value, charset included.
    EXPECT_EQ(five->content_type, "text/plain; charset=utf-8");

    // Starting at /0 takes six redirects, one more than allowed.
    auto six = download_one(downloader, server.base_url() + "/0");
    ASSERT_FALSE(six.has_value());
    EXPECT_EQ(six.error(), "Too many redirects (more than 5)");
}

TEST(PageDownload, ARedirectToAnotherSchemeIsRefused) {
    MockHttpServer server;
    server.on("GET", "/", redirect_to("ftp://example.org/file"));
    // The exemption does not cover a change of scheme; the error quotes the whole target URL.
    auto page = download_one(letting_through(server), server.base_url() + "/");
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error(), "Refused non-web address: ftp://example.org/file");
}

TEST(PageDownload, AStalledPageEndsAtItsLimit) {
    MockHttpServer server;
    server.on("GET", "/", MockResponse::with_fault(Fault::stall_before_headers));
    const auto started = std::chrono::steady_clock::now();
    // The 300 ms page limit ends the stall; the five-second bound only guards against a hang.
    auto page = download_one(letting_through(server, {.page_time_limit = 300ms}), server.base_url() + "/");
    ASSERT_FALSE(page.has_value());
    EXPECT_NE(page.error().find("Timeout"), std::string::npos) << page.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

std::string read_fixture(const std::string& name) {
    // Read in binary so the gzip bytes reach the mock unchanged.
    std::ifstream in(test_support::suite_dir("net") / "fixtures" / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(PageDownload, BodiesStopAtTheCapOfDecodedBytes) {
    MockHttpServer server;
    // 50 << 20 is 52,428,800 bytes, ten times the 5,242,880-byte cap named below.
    server.on("GET", "/large", MockResponse::text(200, std::string(50 << 20, 'a'), "text/html"));
    // 50 MiB of zeros in 50 KB of gzip.
    server.on("GET", "/bomb", MockResponse::text(200, read_fixture("zeros_50mib.gz"), "text/html")
                                  .header("Content-Encoding", "gzip"));
    // The mock writes 50 MiB, slowly on a loaded machine: the cap is the point here, not the time.
    const auto pages = letting_through(server, {.page_time_limit = 120s, .call_time_limit = 120s}).download(
        {{.url = server.base_url() + "/large", .headers = {}}, {.url = server.base_url() + "/bomb", .headers = {}}});
    for (const auto& page : pages) {
        ASSERT_FALSE(page.has_value());
        EXPECT_EQ(page.error(), "Page body larger than the 5242880 byte limit");
    }
}

TEST(PageDownload, OutcomesKeepRequestOrderAndSendTheGivenHeaders) {
    MockHttpServer server;
    server.on("GET", "/fast", MockResponse::text(200, "fast", "text/html"));
    server.on("GET", "/missing", MockResponse::text(404, "gone", "text/html"));
    MockResponse slow = MockResponse::text(200, "slow", "text/html");
    // The 200 ms delay makes /slow finish last, yet its outcome is still first.
    slow.delay = 200ms;
    server.on("GET", "/slow", slow);
    std::vector<net::PageRequest> requests;
    for (const char* path : {"/slow", "/fast", "/missing"})
        requests.push_back({.url = server.base_url() + path, .headers = {{"User-Agent", "agent/1"}}});

    const auto pages = letting_through(server).download(requests);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0]->body, "slow");
    EXPECT_EQ(pages[1]->body, "fast");
    // A 404 is a successful outcome carrying its status, not an error.
    EXPECT_EQ(pages[2]->status, 404) << "a status is the caller's to judge";
    // Every request the mock received carried the given User-Agent.
    for (const auto& request : server.requests()) EXPECT_EQ(request.header("User-Agent"), "agent/1");
}

// Silent hosts, more than are asked at once: the call ends at its own limit,
// the pages under way failing at it and the pages still waiting never asked for
// (or, started a moment before the limit, cut by it too), each saying so.
TEST(PageDownload, TheWholeCallEndsAtItsLimit) {
    MockHttpServer server;
    server.on("GET", "/", MockResponse::with_fault(Fault::stall_before_headers));
    // Five identical requests to a path that never sends headers.
    const std::vector<net::PageRequest> requests(5, {.url = server.base_url() + "/", .headers = {}});
    const auto started = std::chrono::steady_clock::now();
    const auto pages =
        letting_through(server, {.page_time_limit = 60s, .call_time_limit = 300ms, .parallel = 2}).download(requests);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "a hang guard, not a timing claim";
    ASSERT_EQ(pages.size(), 5u);
    // Started and never-started pages alike get the call-limit text.
    for (const auto& page : pages)
        EXPECT_EQ(page.error(), "Timeout was reached: the fetch of all pages took longer than 300 milliseconds");
    // Both slots stay taken by stalled pages until the limit, so no more than two requests reach
    // the mock.
    EXPECT_LE(server.request_count(), 2u);
}

TEST(PageDownload, AStopEndsEveryPage) {
    MockHttpServer server;
    server.on("GET", "/", MockResponse::with_fault(Fault::stall_before_headers));
    std::stop_source stop;
    std::jthread stopper([&] {
        // The stop is requested only after the mock has seen a request, so it lands while a fetch
        // is waiting.
        server.wait_for_requests(1);
        stop.request_stop();
    });
    const auto pages = letting_through(server).download(
        {{.url = server.base_url() + "/", .headers = {}}, {.url = server.base_url() + "/", .headers = {}}},
        stop.get_token());
    // Each page, whether under way or still queued, reports the shared stop text.
    for (const auto& page : pages) EXPECT_EQ(page.error(), core::kStoppedText);
}

}  // namespace
