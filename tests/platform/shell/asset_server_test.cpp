/*
 * Starts the asset server on a free loopback port and talks to it over real HTTP with curl,
 * checking status, headers and body. fetch splits curl's output into those three parts,
 * ServedTable builds a small compressed table with one entry that fails to decode, and the fixture
 * starts a fresh server for each test and records its address in `base`.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brotli_compressed.hpp"
#include "core/process.hpp"
#include "platform/shell/asset_server.hpp"
#include "platform/shell/asset_table.hpp"

namespace platform::shell {
namespace {

using namespace std::chrono_literals;

using platform_test::brotli;

struct Reply {
    int status = 0;
    std::string headers;
    std::string body;
};

// curl prints the headers, then the body; -w appends the status on a line of its own.
Reply fetch(const std::string& url, std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{"curl", "-s", "-i", "--max-time", "5", "-w", "\n%{http_code}"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(url);
    auto out = core::process::run(argv, {.timeout = 10s});
    EXPECT_TRUE(out.has_value());
    Reply reply;
    std::string text = out->stdout_text;
    // The status follows the last newline because -w writes it after the body, so "...</p>\n200"
    // gives 200; the resize then cuts off that newline and the status.
    const std::size_t status_at = text.rfind('\n');
    reply.status = std::stoi(text.substr(status_at + 1));
    text.resize(status_at);
    // The first blank line ends the headers; if none is found, headers and body both stay empty.
    const std::size_t split = text.find("\r\n\r\n");
    if (split != std::string::npos) {
        reply.headers = text.substr(0, split);
        reply.body = text.substr(split + 4);
    }
    return reply;
}

struct ServedTable {
    // The third field of each entry is the plain size: the page text is 29 bytes and the script
    // 18.
    std::vector<unsigned char> index = brotli("<!doctype html><p>loading</p>");
    std::vector<unsigned char> script = brotli("console.log('app')");
    // Bytes that do not decode into the 10 bytes recorded for this entry, so the server falls back
    // instead of serving them.
    std::vector<unsigned char> broken{0x0b, 0xff, 0xff, 0x00};
    std::vector<EmbeddedFile> files{
        {"/index.html", index, 29}, {"/assets/index-x1.js", script, 18}, {"/assets/broken.css", broken, 10}};
    // The common script hash list, which must appear in each page's policy.
    std::vector<std::string_view> hashes{"'sha256-abc'"};
    AssetTable table{AssetTableData{files, hashes, {}}};
};

class AssetServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port; port() then reports the one actually bound.
        auto started = AssetServer::start(served.table, 0);
        ASSERT_TRUE(started.has_value()) << started.error();
        server = std::move(*started);
        base = "http://127.0.0.1:" + std::to_string(server->port());
    }
    ServedTable served;
    std::unique_ptr<AssetServer> server;
    std::string base;
};

TEST_F(AssetServerTest, ServesTheTableWithTheResolutionOfThePageServer) {
    const struct {
        std::string path;
        std::string body;
        std::string type;
    } cases[] = {
        {"/", "<!doctype html><p>loading</p>", "text/html"},
        {"/settings", "<!doctype html><p>loading</p>", "text/html"},
        {"/settings?tab=remote", "<!doctype html><p>loading</p>", "text/html"},
        {"/assets/missing.js", "<!doctype html><p>loading</p>", "text/html"},
        {"/assets/broken.css", "<!doctype html><p>loading</p>", "text/html"},
        {"/assets/index-x1.js", "console.log('app')", "text/javascript"},
    };
    // Every path that is not a decodable entry, including a query string, a missing asset and the
    // broken stylesheet, gets the loading page with status 200.
    for (const auto& c : cases) {
        const Reply reply = fetch(base + c.path);
        EXPECT_EQ(reply.status, 200) << c.path;
        EXPECT_EQ(reply.body, c.body) << c.path;
        EXPECT_NE(reply.headers.find("Content-Type: " + c.type), std::string::npos) << c.path << reply.headers;
    }
}

TEST_F(AssetServerTest, PagesCarryTheirContentSecurityPolicy) {
    const Reply page = fetch(base + "/");
    EXPECT_NE(page.headers.find("Content-Security-Policy: default-src 'self'; script-src 'self' 'sha256-abc';"),
              std::string::npos)
        << page.headers;
    // Only pages carry the policy header; a script is sent without it.
    EXPECT_EQ(fetch(base + "/assets/index-x1.js").headers.find("Content-Security-Policy"), std::string::npos);
}

TEST_F(AssetServerTest, AnswersHeadWithoutBodyAndRefusesOtherMethods) {
    // -I sends HEAD; Content-Length still gives the 29 bytes of the decoded page although no body
    // follows.
    const Reply head = fetch(base + "/", {"-I"});
    EXPECT_EQ(head.status, 200);
    EXPECT_NE(head.headers.find("Content-Length: 29"), std::string::npos) << head.headers;

    // A POST is refused with 405 and an Allow header listing the two accepted methods.
    const Reply post = fetch(base + "/", {"-X", "POST", "-d", "x=1"});
    EXPECT_EQ(post.status, 405);
    EXPECT_NE(post.headers.find("Allow: GET, HEAD"), std::string::npos);
}

TEST_F(AssetServerTest, ListensOnLoopbackOnly) {
    // All of 127/8 is loopback on Linux; a socket bound to 127.0.0.1 alone refuses 127.0.0.2.
    auto out = core::process::run({"curl", "-s", "--max-time", "3", "-o", "/dev/null", "-w", "%{http_code}",
                                   "http://127.0.0.2:" + std::to_string(server->port()) + "/"},
                                  {.timeout = 10s});
    ASSERT_TRUE(out.has_value());
    // curl writes 000 as the code when no HTTP answer arrived.
    EXPECT_EQ(out->stdout_text, "000");
    EXPECT_EQ(out->exit_code, 7);  // could not connect
}

// When the index itself does not decode there is no fallback page left, so an unknown path gets
// 404.
TEST(AssetServer, AnswersNotFoundWhenEvenTheLoadingPageDoesNotDecode) {
    std::vector<unsigned char> broken{0x0b, 0xff};
    std::vector<EmbeddedFile> files{{"/index.html", broken, 10}};
    AssetTable table{AssetTableData{files, {}, {}}};
    auto server = AssetServer::start(table, 0);
    ASSERT_TRUE(server.has_value());
    EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string((*server)->port()) + "/settings").status, 404);
}

TEST(AssetServer, ReportsAPortInUse) {
    ServedTable served;
    auto first = AssetServer::start(served.table, 0);
    ASSERT_TRUE(first.has_value());
    // The second server asks for the port the first one already holds, so start fails with an
    // error naming the address.
    auto second = AssetServer::start(served.table, (*first)->port());
    ASSERT_FALSE(second.has_value());
    EXPECT_NE(second.error().find("Cannot listen on 127.0.0.1:"), std::string::npos);
}

}  // namespace
}  // namespace platform::shell
