#include "engine/web_fetcher/web_fetcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <thread>

#include "core/stop.hpp"

#include "support/mock_http_server.hpp"

namespace {

using engine::web_fetcher::assemble_report;
using engine::web_fetcher::PageContent;
using engine::web_fetcher::PageOutcome;
using engine::web_fetcher::read_page;
using engine::web_fetcher::WebFetcher;
using test_support::MockHttpServer;
using test_support::MockResponse;

// This builds a DownloadedPage that defaults to status 200 and text/html.
net::DownloadedPage html(std::string body, std::string content_type = "text/html", long status = 200) {
    return {.status = status, .content_type = std::move(content_type), .body = std::move(body)};
}

// A text under 50 bytes is an error. Up to 150000 bytes are kept whole, and 150001 bytes are cut
// to 150000 with "..." appended.
TEST(ReadPage, KeepsTextsBetweenTheShortestAndTheLongest) {
    EXPECT_EQ(read_page(html(std::string(49, 'a'))).error(), "Page content too short (likely blocked or empty)");
    EXPECT_EQ(read_page(html(std::string(50, 'a')))->text, std::string(50, 'a'));
    EXPECT_EQ(read_page(html(std::string(150'000, 'a')))->text, std::string(150'000, 'a'));
    EXPECT_EQ(read_page(html(std::string(150'001, 'a')))->text, std::string(150'000, 'a') + "...");
    // A cut inside a character moves back to its start.
    const auto cut = read_page(html(std::string(149'999, 'a') + "\xC3\xA9"))->text;
    EXPECT_EQ(cut, std::string(149'999, 'a') + "...");
}

TEST(ReadPage, JudgesStatusAndContentType) {
    const std::string body = "<title> T </title>" + std::string(60, 'x');
    struct Case {
        net::DownloadedPage page;
        std::string error;  // empty: the page is read
    };
    // Type matching is case-sensitive, since "TEXT/HTML" is refused. JSON, XML and an empty type
    // are read. A control character leaves the type out of the message. Statuses become "HTTP"
    // plus code plus reason phrase.
    const Case cases[] = {
        {html(body, "text/html; charset=utf-8"), ""},
        {html(body, ""), ""},
        {html(body, "application/json; charset=utf-8"), ""},
        {html(body, "application/xml"), ""},
        {html(body, "TEXT/HTML"), "Non-text content type: TEXT/HTML"},
        {html(body, "image/png"), "Non-text content type: image/png"},
        {html(body, "text/html\x01"), "Non-text content type: "},
        {html(body, "text/html", 404), "HTTP 404 Not Found"},
        {html(body, "text/html", 503), "HTTP 503 Service Unavailable"},
    };
    for (const auto& c : cases) {
        const auto outcome = read_page(c.page);
        if (c.error.empty()) {
            ASSERT_TRUE(outcome.has_value()) << c.page.content_type << ": " << outcome.error();
            // The title " T " comes back trimmed to "T".
            EXPECT_EQ(outcome->title, "T");
        } else {
            ASSERT_FALSE(outcome.has_value()) << c.page.content_type;
            EXPECT_EQ(outcome.error(), c.error);
        }
    }
}

TEST(AssembleReport, AnEmptyListHasOnlyTheHeading) {
    const auto [text, fetched] = assemble_report({}, {});
    // Even with no URLs, the heading and its 0/0 count are written.
    EXPECT_EQ(text, "## Fetched Page Content (0/0 succeeded)\n\n");
    EXPECT_TRUE(fetched.empty());
}

TEST(AssembleReport, ListsFailuresForTheBrowserAndRemindsToSave) {
    const std::vector<std::string> urls{"https://a.example/", "https://b.example/", "https://c.example/"};
    // Outcomes pair with URLs by position. PageContent takes the title first and then the text.
    const std::vector<PageOutcome> outcomes{core::fail("HTTP 404 Not Found"), PageContent{"", "body"},
                                            core::fail("Timeout")};
    const auto [text, fetched] = assemble_report(urls, outcomes);
    // Failed URLs are listed again under the browser hint, each prefixed "URL:1:". The save
    // reminder appears here, with one success, and is absent from the all-failed report below.
    EXPECT_EQ(text,
              "## Fetched Page Content (1/3 succeeded)\n\n"
              "[Page 1: https://a.example/]\nFailed: HTTP 404 Not Found\n\n---\n\n"
              "[Page 2: https://b.example/]\nTitle: \n\nbody\n\n---\n\n"
              "[Page 3: https://c.example/]\nFailed: Timeout\n\n---\n\n"
              "\n⚠️ 2 page(s) could not be fetched (blocked or JS-rendered). Use URL navigation to access them via "
              "the browser:\n  - URL:1:https://a.example/\n  - URL:1:https://c.example/\n"
              "\n💡 Use MEMORY_SAVE now to keep important findings — this content will not be available on the next "
              "turn.\n");
    EXPECT_EQ(fetched, std::vector<std::string>{"https://b.example/"});
}

TEST(AssembleReport, CutsTheWholeTextAtItsLimit) {
    const std::vector<std::string> urls{"u"};
    // This is the whole report for one failed URL, minus its error message. fill sizes that
    // message so that the total is exactly 500000 bytes.
    const std::string framing = "## Fetched Page Content (0/1 succeeded)\n\n[Page 1: u]\nFailed: \n\n---\n\n"
                                "\n⚠️ 1 page(s) could not be fetched (blocked or JS-rendered). Use URL navigation to "
                                "access them via the browser:\n  - URL:1:u\n";
    const std::size_t fill = 500'000 - framing.size();
    const auto exact = assemble_report(urls, {core::fail(std::string(fill, 'e'))}).first;
    EXPECT_EQ(exact.size(), 500'000u);
    const auto over = assemble_report(urls, {core::fail(std::string(fill + 1, 'e'))}).first;
    // At 500001 bytes, the first 500000 are kept, which drops the final newline, and then
    // "\n...[Output truncated]" is added. That is why the tail reads "URL:1:u" right before the
    // suffix.
    EXPECT_EQ(over.size(), 500'000u + std::string_view("\n...[Output truncated]").size());
    EXPECT_TRUE(over.ends_with("URL:1:u\n...[Output truncated]")) << over.substr(over.size() - 40);
}

TEST(SecHost, MatchesTheDomainAndItsSubdomainsOnly) {
    const std::string domain = "filings.example";
    const std::pair<std::string, bool> cases[] = {
        {"https://filings.example/x", true},
        {"https://www.FILINGS.example/cgi", true},
        {"filings.example/path", true},
        {"https://filings.example:443/", false},
        {"https://user@filings.example/", false},
        {"https://filings.example./", false},
        {"https://otherfilings.example/", false},
        {"https://filings.example.org/", false},
    };
    // Hosts match in any case, with or without a scheme, and subdomains count. An explicit port,
    // user info, a trailing dot, a longer label ending in the domain, or an extra suffix all fail.
    for (const auto& [url, expected] : cases) EXPECT_EQ(engine::web_fetcher::is_sec_host(url, domain), expected) << url;
    EXPECT_FALSE(engine::web_fetcher::is_sec_host("https://filings.example/", "")) << "no domain configured";
}

struct Fixture {
    MockHttpServer server;
    // LetThrough opens the address guard for the mock server's address and port alone. The
    // identity defaults to empty.
    WebFetcher fetcher(engine::web_fetcher::DeclaredIdentity identity = {}) const {
        return WebFetcher({.download = {.let_through = net::LetThrough{"127.0.0.1", server.port()}},
                           .identity = std::move(identity)});
    }
    std::string url(const std::string& path) const { return server.base_url() + path; }
};

TEST(FetchAndExtractPages, FetchesEveryOccurrenceAndDecodesEachPage) {
    Fixture f;
    f.server.on("GET", "/latin",
                MockResponse::text(200, "<title>Caf\xE9</title><p>" + std::string(60, 'x') + " caf\xE9</p>",
                                   "text/html; charset=latin1"));
    f.server.on("GET", "/image", MockResponse::text(200, "PNG", "image/png"));
    const auto urls = std::vector<std::string>{f.url("/latin"), f.url("/image"), f.url("/latin")};

    // The same URL appears twice and is fetched twice. fetched keeps the successes in order and
    // skips the image.
    const auto [text, fetched] = f.fetcher().fetch_and_extract_pages(urls);
    EXPECT_EQ(fetched, (std::vector<std::string>{urls[0], urls[2]}));
    // Latin-1 bytes come out as UTF-8. The title text also remains inside the readable text.
    EXPECT_NE(text.find("Title: Caf\xC3\xA9\n\nCaf\xC3\xA9 " + std::string(60, 'x') + " caf\xC3\xA9"), std::string::npos) << text;
    EXPECT_NE(text.find("[Page 2: " + urls[1] + "]\nFailed: Non-text content type: image/png"), std::string::npos);
    EXPECT_EQ(f.server.request_count(), 3u);
    // Only the first request's headers are checked. They are the Accept, Accept-Language and
    // User-Agent values sent with each fetch.
    const auto request = f.server.requests().front();
    EXPECT_EQ(request.header("Accept"), "text/html,application/xhtml+xml,*/*;q=0.9");
    EXPECT_EQ(request.header("Accept-Language"), "en-US,en;q=0.9");
    EXPECT_TRUE(request.header("User-Agent").starts_with("Mozilla/5.0 (Macintosh;"));
}

TEST(FetchAndExtractPages, TheGuardFailsTheOneRefusedPage) {
    Fixture f;
    f.server.on("GET", "/", MockResponse::text(200, std::string(60, 'x'), "text/html"));
    const auto [text, fetched] =
        f.fetcher().fetch_and_extract_pages({f.url("/"), "http://10.0.0.1/"});
    EXPECT_EQ(fetched.size(), 1u);
    EXPECT_NE(text.find("Failed: Refused to connect to 10.0.0.1 (private address)"), std::string::npos) << text;
}

// Opening tags that are never closed: once the slowest kind of page to read.
std::string unclosed_scripts(std::size_t bytes) {
    std::string page;
    page.reserve(bytes);
    while (page.size() + 8 <= bytes) page += "<script>";
    return page;
}

TEST(ReadPage, AStopEndsTheReadingWithTheStoppedText) {
    std::stop_source stop;
    stop.request_stop();
    // With the stop already requested, the error is core::kStoppedText rather than a text.
    EXPECT_EQ(read_page(html(unclosed_scripts(1 << 20)), stop.get_token()).error(), core::kStoppedText);
}

TEST(FetchAndExtractPages, AStopEndsTheFetchOfAPageOfUnclosedTags) {
    Fixture f;
    f.server.on("GET", "/", MockResponse::text(200, unclosed_scripts(4 << 20), "text/html"));
    std::stop_source stop;
    auto fetched = std::async(std::launch::async, [&] {
        return f.fetcher().fetch_and_extract_pages({f.url("/")}, stop.get_token());
    });
    // The loop waits up to 5000 rounds of 2 ms for the server to see the request, so the stop
    // arrives after the fetch has begun.
    for (int i = 0; i < 5000 && f.server.request_count() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop.request_stop();
    // Generous for a loaded machine; reading this page used to take many minutes.
    ASSERT_EQ(fetched.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto [text, urls] = fetched.get();
    // A stopped page counts as failed: no URL is returned, and page 1 reports a failure.
    EXPECT_TRUE(urls.empty());
    EXPECT_NE(text.find("[Page 1: " + f.url("/") + "]\nFailed: "), std::string::npos) << text;
}

}  // namespace
